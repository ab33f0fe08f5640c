/*
 * Turns typed text into a path and finds out what is on disk there. inspectTypedPath() does both,
 * and inspectTypedPathLater() runs it on a pool thread. Its result goes to showTypedPathTarget(),
 * which navigates, or to typedPathFailure(), which words the message when there was nothing to
 * open.
 */
#include "window/TypedPath.h"

#include "ai/ChangePlan.h"
#include "browser/BrowserState.h"
#include "core/DiskPool.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/UserAccounts.h"

#include <QtConcurrentRun>

#include <sys/stat.h>

QString typedPathBase(const Location &location)
{
    return location.isFolder() ? location.folderPath() : Paths::homeFolder();
}

QString typedPathStartText(const Location &location)
{
    return location.isFolder() ? Paths::abbreviatedWithTilde(location.folderPath()) : QStringLiteral("~");
}

QString resolveTypedPath(const QString &text, const QString &base)
{
    // The home folder as the system reports it, not with its links resolved: "~" must land
    // where the sidebar's Home and the crumbs say home is.
    return resolvePathArgument(text, base, Paths::homeFolder());
}

// The name in "~ann/Docs" is "ann". "~" and "~/Docs" name no user and give nothing, so they are
// resolved as the person's own home.
std::optional<QString> typedUserName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('~')) || trimmed.size() == 1 || trimmed.at(1) == QLatin1Char('/'))
        return std::nullopt;
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    // In "~ann/Docs" the slash is at 4, so 3 characters are taken from position 1. Without a
    // slash, -1 takes all the rest.
    return trimmed.mid(1, slash < 0 ? -1 : slash - 1);
}

std::optional<QString> resolveTypedPathOfUser(const QString &text, const QString &base)
{
    // Nothing is returned only when a user is named who has no known home. With /home/ann as the
    // home, "~ann/Docs" becomes /home/ann/Docs.
    const std::optional<QString> user = typedUserName(text);
    if (!user)
        return resolveTypedPath(text, base);
    const std::optional<QString> home = userHomeFolder(*user);
    if (!home)
        return std::nullopt;
    // What follows the name, "" or "/…", read under that home.
    return standardizedPath(*home + text.trimmed().mid(1 + user->size()));
}

namespace {

TypedPathTarget::Kind kindOnDisk(const QString &path)
{
    struct stat st;
    // stat() follows links, so a link to a folder counts as a folder. Any failure counts as
    // missing, a link that leads nowhere included.
    if (::stat(FileNames::toKernel(path).constData(), &st) != 0)
        return TypedPathTarget::Kind::missing;
    return S_ISDIR(st.st_mode) ? TypedPathTarget::Kind::folder : TypedPathTarget::Kind::file;
}

} // namespace

TypedPathTarget inspectTypedPath(const QString &text, const QString &base)
{
    TypedPathTarget target;
    // For blank text the disk is not asked, and kind keeps its default.
    if (text.trimmed().isEmpty()) {
        target.path = resolveTypedPath(text, base);
        return target;
    }
    if (const std::optional<QString> resolved = resolveTypedPathOfUser(text, base)) {
        target.path = *resolved;
        target.kind = kindOnDisk(target.path);
        return target;
    }
    // No such user: a name of the pane's folder that begins with a tilde, as a shell reads it.
    target.path = resolveTypedPath(text, base);
    target.kind = kindOnDisk(target.path);
    // The user is reported as unknown only if the pane's folder has no such name either, so an
    // existing item called "~draft" is still found.
    if (target.kind == TypedPathTarget::Kind::missing) {
        target.kind = TypedPathTarget::Kind::noSuchUser;
        target.user = typedUserName(text).value_or(QString());
    }
    return target;
}

QFuture<TypedPathTarget> inspectTypedPathLater(const QString &text, const QString &base)
{
    // The strings are captured by value because the caller's may be gone when the task runs.
    return QtConcurrent::run(diskQuestionPool(), [text, base] { return inspectTypedPath(text, base); });
}

bool showTypedPathTarget(BrowserState &state, const TypedPathTarget &target)
{
    switch (target.kind) {
    case TypedPathTarget::Kind::folder:
        state.goTo(target.path);
        return true;
    case TypedPathTarget::Kind::file:
        // A file is shown by going to its parent folder, with the file's own path handed along.
        state.goTo(parentFolder(target.path), target.path);
        return true;
    case TypedPathTarget::Kind::missing:
    case TypedPathTarget::Kind::noSuchUser:
        // The state is left as it was, and false tells the caller that nothing was opened.
        return false;
    }
    return false;
}

QString missingPathMessage(const QString &typed)
{
    return QStringLiteral("There is no folder or file at \u201C%1\u201D.").arg(FileNames::shown(typed.trimmed()));
}

QString missingUserMessage(const QString &user)
{
    return QStringLiteral("There is no user called \u201C%1\u201D on this computer.").arg(FileNames::shown(user));
}

QString typedPathFailure(const QString &typed, const TypedPathTarget &target)
{
    return target.kind == TypedPathTarget::Kind::noSuchUser ? missingUserMessage(target.user) : missingPathMessage(typed);
}
