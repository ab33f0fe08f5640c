#include "ai/AllowedFolders.h"

#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "platform/SymbolicLinks.h"

QString realHomeFolder()
{
    static const QString home = resolveLinks(Paths::homeFolder());
    return home;
}

QString canonicalPathForAIChange(const QString &path)
{
    return resolveLinks(path);
}

AIChangeArea AIChangeArea::current()
{
    return {realHomeFolder(), MountTable::current()};
}

namespace {

// What lies below the home folder, judged by its path relative to it.
bool isAllowedInHome(const QString &relative)
{
    // Hidden items at the top, and everything inside hidden top-level folders.
    return !relative.startsWith(QLatin1Char('.'));
}

// The place a move or copy puts `item` inside `folder`, or a rename gives it.
QString placeIn(const QString &folder, const QString &name)
{
    return childPath(standardizedPath(folder), name);
}

} // namespace

bool isAllowedForAIChange(const QString &path)
{
    return isAllowedForAIChange(path, AIChangeArea::current());
}

bool isAllowedForAIChange(const QString &path, const AIChangeArea &area)
{
    const QString canonical = canonicalPathForAIChange(path);
    // The home folder's rules hold even when the home folder lies on a volume.
    if (area.home.size() > 1 && canonical.startsWith(area.home + QLatin1Char('/')))
        return isAllowedInHome(canonical.mid(area.home.size() + 1));
    if (isPathInside(area.home, canonical))
        return false; // the home folder itself, or a folder above it
    return area.mounts.volumeRootOf(canonical) != QLatin1String("/");
}

bool isOpAllowedForAIChange(const FileOp &op)
{
    return isOpAllowedForAIChange(op, AIChangeArea::current());
}

bool isOpAllowedForAIChange(const FileOp &op, const AIChangeArea &area)
{
    auto allowed = [&area](const QString &path) { return isAllowedForAIChange(path, area); };
    switch (op.kind) {
    case FileOp::Kind::createFolder:
    case FileOp::Kind::createFile:
        return allowed(placeIn(op.path, FileOps::cleanName(op.name)));
    case FileOp::Kind::rename:
        // The new name must not plant an item where the rule refuses one (".bashrc" in home).
        return allowed(op.path) && allowed(placeIn(parentFolder(op.path), FileOps::cleanName(op.name)));
    case FileOp::Kind::move:
    case FileOp::Kind::copy:
        return allowed(op.path) && allowed(placeIn(op.toFolder, itemName(op.path)));
    case FileOp::Kind::trash:
    case FileOp::Kind::setTags:
    case FileOp::Kind::addTags:
        return allowed(op.path);
    }
    return false;
}
