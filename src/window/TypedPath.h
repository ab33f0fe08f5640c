#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class BrowserState;
class Location;

// Where a typed location leads, for the path bar's typed-path mode and the Go to Folder
// sheet alike. One rule for both: blanks around the text ignored, "file://" text read as a
// URL, "~" and "~/…" under the home folder, "~name" and "~name/…" under that user's home
// folder (the tilde only as the first component: "a/~" is a name in the base folder), an
// absolute path unchanged, anything else inside the pane's folder, never the process's
// working directory. "." and ".." apply to the text; links are followed only when the disk
// is asked what the path is.

struct TypedPathTarget
{
    enum class Kind { folder, file, missing, noSuchUser };
    Kind kind = Kind::missing;
    QString path; // resolved and standardized
    QString user; // noSuchUser: the name after the tilde
};

// The folder that relative text is read against: the pane's folder, the home folder while
// the pane shows a result list.
QString typedPathBase(const Location &location);
// What the field or the sheet starts with: the pane's folder with the home folder written
// "~"; "~" under a result list.
QString typedPathStartText(const Location &location);
// The text resolved against `base`, with "~name" left as a name in `base`. Pure.
QString resolveTypedPath(const QString &text, const QString &base);
// The name of "~name" or "~name/…", else nothing. Pure.
std::optional<QString> typedUserName(const QString &text);
// resolveTypedPath with "~name" read as that user's home folder; nothing when the system
// knows no such user. Asks the user database, which may go over the network: on a worker.
std::optional<QString> resolveTypedPathOfUser(const QString &text, const QString &base);
// Resolves and asks the disk what is there (links followed). "~name" of a user the system
// does not know is a name in `base` when one is there, else noSuchUser. Blocks on a dead
// mount or a slow user database: call it on a worker.
TypedPathTarget inspectTypedPath(const QString &text, const QString &base);
// inspectTypedPath on the pool for disk questions; the answer comes on the future.
QFuture<TypedPathTarget> inspectTypedPathLater(const QString &text, const QString &base);
// Shows the target in the pane: a folder is opened, a file's folder is opened with the file
// selected. False for a missing target (nothing changes).
bool showTypedPathTarget(BrowserState &state, const TypedPathTarget &target);
// The sentence for a typed path that names nothing: “There is no folder or file at “~/x”.”
QString missingPathMessage(const QString &typed);
// The sentence for "~name" of an unknown user: “There is no user called “bob” on this computer.”
QString missingUserMessage(const QString &user);
// The sentence for a target that could not be shown: one of the two above.
QString typedPathFailure(const QString &typed, const TypedPathTarget &target);
