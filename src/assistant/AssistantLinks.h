#pragma once

#include <QString>

#include <functional>

class QWidget;

// How a link in an assistant answer opens: only http, https and mailto targets, and only after
// the person has seen the whole target and agreed. Never through a text browser's automatic
// opening. Main thread.
namespace AssistantLinks {

// Asks with the target shown in full, then hands it to the desktop; false when the target is
// refused or the person cancels.
bool open(QWidget *parent, const QString &target);

// Tests replace the question and the opening; an empty function restores the real ones.
using Confirm = std::function<bool(QWidget *parent, const QString &target)>;
using Opener = std::function<void(const QString &target)>;
void setConfirmForTesting(Confirm confirm);
void setOpenerForTesting(Opener opener);

} // namespace AssistantLinks
