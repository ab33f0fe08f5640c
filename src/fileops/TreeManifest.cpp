/*
 * Finds free names for new items and tidies tag lists. uniqueDestination only looks at the disk
 * and reserves nothing; placeAtFreeName closes that gap by letting `place` try the chosen path and
 * asking for another when it reports EEXIST. Because each round checks the disk afresh, the name
 * just lost counts as taken the next time.
 */
#include "fileops/TreeManifest.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QUuid>

#include <cerrno>

namespace {

// base and extension as the path-extension rule sees them: the text after the last ".",
// where a leading dot (".env") starts no extension.
std::pair<QString, QString> splitExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // ".env" has its only dot at 0 and "notes." has it at the end; both count as all base, so
    // numbering gives ".env 2" and "notes. 2".
    if (dot <= 0 || dot == name.size() - 1)
        return {name, {}};
    return {name.left(dot), name.mid(dot + 1)};
}

} // namespace

QString uniqueDestination(const QString &folder, const QString &name, bool duplicating)
{
    const auto [base, extension] = splitExtension(name);
    auto candidate = [&](const QString &stem) {
        return childPath(folder, extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension);
    };
    if (!duplicating) {
        const QString plain = childPath(folder, name);
        if (!existsOnDisk(plain))
            return plain;
    } else {
        const QString copy = candidate(base + QStringLiteral(" copy"));
        if (!existsOnDisk(copy))
            return copy;
    }
    const QString numbered = duplicating ? QString(base + QStringLiteral(" copy ")) : QString(base + QLatin1Char(' '));
    for (int n = 2; n <= 9999; ++n) {
        const QString path = candidate(numbered + QString::number(n));
        if (!existsOnDisk(path))
            return path;
    }
    // With 2 to 9999 all taken, six characters of a random id take the number's place; this name
    // is not checked on disk.
    return candidate(base + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6));
}

PlacedItem placeAtFreeName(const QString &folder, const QString &name, bool duplicating,
                           const std::function<SystemError(const QString &candidate)> &place)
{
    PlacedItem placed;
    // Each round loses only to an item that appeared after the choice; bounded so a
    // folder that keeps filling up cannot hold the worker forever.
    for (int round = 0; round < 1000; ++round) {
        placed.path = uniqueDestination(folder, name, duplicating);
        placed.error = place(placed.path);
        if (placed.error.code != EEXIST)
            break;
    }
    // Any failure empties the path, also the EEXIST left after the last round, so a path that is
    // set means `place` succeeded there.
    if (placed.error.failed())
        placed.path.clear();
    return placed;
}

QStringList normalizeTags(const QStringList &tags)
{
    QStringList clean;
    QStringList seen;
    for (const QString &tag : tags) {
        qsizetype start = 0;
        qsizetype end = tag.size();
        auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
        while (start < end && blank(tag.at(start)))
            ++start;
        while (end > start && blank(tag.at(end - 1)))
            --end;
        const QString trimmed = tag.mid(start, end - start);
        if (trimmed.isEmpty())
            continue;
        // " Work" and "work" fold to the same key, so just "Work" is kept, in the spelling that
        // came first.
        const QString folded = trimmed.toLower();
        if (seen.contains(folded))
            continue;
        seen.append(folded);
        clean.append(trimmed);
    }
    return clean;
}

void removeItemQuietly(const QString &path)
{
    FileSystem::removeTree(path);
}
