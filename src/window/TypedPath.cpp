#include "window/TypedPath.h"

#include "ai/ChangePlan.h"
#include "browser/BrowserState.h"
#include "core/DiskPool.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QtConcurrent>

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

TypedPathTarget inspectTypedPath(const QString &text, const QString &base)
{
    TypedPathTarget target;
    target.path = resolveTypedPath(text, base);
    if (text.trimmed().isEmpty())
        return target;
    struct stat st;
    if (::stat(FileNames::toKernel(target.path).constData(), &st) == 0)
        target.kind = S_ISDIR(st.st_mode) ? TypedPathTarget::Kind::folder : TypedPathTarget::Kind::file;
    return target;
}

QFuture<TypedPathTarget> inspectTypedPathLater(const QString &text, const QString &base)
{
    return QtConcurrent::run(diskQuestionPool(), [text, base] { return inspectTypedPath(text, base); });
}

bool showTypedPathTarget(BrowserState &state, const TypedPathTarget &target)
{
    switch (target.kind) {
    case TypedPathTarget::Kind::folder:
        state.goTo(target.path);
        return true;
    case TypedPathTarget::Kind::file:
        state.goTo(parentFolder(target.path), target.path);
        return true;
    case TypedPathTarget::Kind::missing:
        return false;
    }
    return false;
}

QString missingPathMessage(const QString &typed)
{
    return QStringLiteral("There is no folder or file at \u201C%1\u201D.").arg(FileNames::shown(typed.trimmed()));
}
