#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class BrowserState;

// The title and subtitle of a browser tab, from what its main pane shows. Main thread.

// The first that applies: the mail account's name ("Mail" when no account has the id); the
// remote host without a leading "ssh://"; a result list's title; the folder's display name.
QString browserTitle(const BrowserState &state);
// "Mail" for a mail account; the remote folder's path; the folder's path with a leading home
// folder written "~"; empty for a result list.
QString browserSubtitle(const BrowserState &state);
// What a top-level window's single title line shows: "title — subtitle", or the title alone
// when the subtitle is empty.
QString windowCaption(const QString &title, const QString &subtitle);

// The mail subsystem's name of an account; installed when mail exists. Until then every
// account reads as unknown.
using MailAccountNames = std::function<std::optional<QString>(const QUuid &account)>;
void setMailAccountNames(MailAccountNames names);
