/*
 * Works out what a batch rename would do and turns the result into rename operations. Facts are
 * read from the disk first; the preview then applies the rules to each item, judges the name and
 * looks for clashes, without touching the disk again. Clashes are found with keys made of a folder
 * index and a folded name, so letter case never hides one. The plan takes the finished preview
 * rows, drops those that rename nothing, and routes names that are in each other's way through
 * temporary ones.
 */
#include "organize/RenamePreview.h"

#include "core/FileFacts.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const QString temporaryPrefix = QStringLiteral(".velto-rename-");

// Folder index and folded name: how a case-insensitive disk tells names apart.
std::pair<int, QString> collisionKey(int folder, const QString &name)
{
    return {folder, foldedName(name)};
}

// ".velto-rename-" + 8 upper-case hexadecimal digits + "-" + the name, cut at whole
// characters so that the kernel's bytes stay within 255.
QString temporaryName(const QString &current)
{
    // The first eight digits of a fresh UUID make it unlikely that two temporary names meet, even
    // for items with the same name in one folder.
    const QString prefix =
        temporaryPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + QLatin1Char('-');
    QString name = current;
    // The limit counts encoded bytes, not characters, so the length is measured again after each
    // cut. The prefix takes 14 + 8 + 1 = 23 bytes, which leaves 232 for the name.
    while (!name.isEmpty() && FileNames::toKernel(prefix + name).size() > NAME_MAX) {
        // Removing half of a surrogate pair would leave a broken character behind, so both halves
        // go together.
        const bool pair = name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate()
            && name.at(name.size() - 2).isHighSurrogate();
        name.chop(pair ? 2 : 1);
    }
    return prefix + name;
}

// Returns the first problem found, or nothing for a usable name. The order decides which message a
// name with several faults gets.
std::optional<QString> judgeName(const QString &raw, const QString &clean)
{
    const std::optional<FileOps::NameFault> fault = FileOps::nameFault(clean);
    if (fault == FileOps::NameFault::empty || fault == FileOps::NameFault::reserved)
        return RenameProblems::emptyName();
    // A NUL is checked first: it ends the name at the kernel, a different fault from "/".
    if (fault == FileOps::NameFault::nulCharacter || raw.contains(QChar(0)))
        return RenameProblems::nulCharacter();
    // The slash is looked for in the text the rules produced, not in the cleaned name.
    if (raw.contains(QLatin1Char('/')))
        return RenameProblems::slash();
    if (fault == FileOps::NameFault::tooLong)
        return RenameProblems::tooLong();
    return std::nullopt;
}

} // namespace

namespace RenameProblems {
QString invalidPattern(const QString &description) { return QStringLiteral("Pattern isn't valid: ") + description; }
QString emptyName() { return QStringLiteral("Name would be empty"); }
QString slash() { return QStringLiteral("Names can't contain /"); }
QString nulCharacter() { return QStringLiteral("Names can't contain a NUL character"); }
QString tooLong() { return QStringLiteral("Name is too long"); }
QString sameNewName() { return QStringLiteral("Another item gets this name too"); }
QString exists(const QString &name)
{
    return QStringLiteral("\u201C") + FileNames::shown(name) + QStringLiteral("\u201D already exists here");
}
} // namespace RenameProblems

QString foldedName(const QString &name)
{
    // For pure ASCII, lower case gives the same result as the long route and is cheaper. On the
    // long route "Straße" becomes "STRASSE" and then "strasse", which equals the folded form of
    // the ASCII name "Strasse".
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return name.toLower();
    return name.normalized(QString::NormalizationForm_D).toUpper().toCaseFolded();
}

QSet<QString> foldedNamesInFolder(const QString &folder)
{
    QSet<QString> names;
    const int fd = ::open(FileNames::toKernel(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that can't be opened yields an empty set, so the preview reports no clash with
    // names from outside the batch there.
    if (fd < 0)
        return names;
    std::vector<QByteArray> raw;
    // Names are used only when the whole listing succeeded; a failed read also ends in an empty
    // set.
    if (FileSystem::readNames(fd, raw) == 0) {
        names.reserve(qsizetype(raw.size()));
        for (const QByteArray &name : raw)
            names.insert(foldedName(FileNames::fromKernel(name)));
    }
    ::close(fd);
    return names;
}

RenameFacts RenameFacts::read(const QStringList &paths, const CancellationFlag *flag)
{
    RenameFacts facts;
    QHash<QString, int> folderIndex;
    std::vector<std::unique_ptr<FolderFacts>> folderFacts;
    facts.items.reserve(paths.size());
    for (const QString &path : paths) {
        if (isCancelled(flag))
            break;
        // Paths are standardized before grouping, so that one folder isn't listed again for each
        // of its items.
        const QString folder = parentFolder(standardizedPath(path));
        auto found = folderIndex.constFind(folder);
        if (found == folderIndex.constEnd()) {
            // The index is the list size before the append, so it points at the entry added next.
            // The folders, their names and their facts readers must grow together, since this one
            // index serves all three.
            found = folderIndex.insert(folder, int(facts.folders.size()));
            facts.folders.append(folder);
            facts.folderNames.append(foldedNamesInFolder(folder));
            folderFacts.push_back(std::make_unique<FolderFacts>(folder));
        }
        const FileItem item = folderFacts[size_t(*found)]->item(itemName(path));
        Item fact;
        fact.path = path;
        fact.name = itemName(path);
        fact.foldedName = foldedName(fact.name);
        fact.isFolder = item.isDirectory && !item.isPackage;
        fact.modified = item.modified;
        fact.created = item.created;
        fact.folder = *found;
        // The same pair is what collisionKey() builds for a new name, so the preview can look up
        // new names in this set directly.
        facts.heldNames.insert({fact.folder, fact.foldedName});
        facts.items.append(fact);
    }
    return facts;
}

QList<RenamePreview> renamePreview(const RenameFacts &facts, const RenameRules &rules, const QDateTime &now)
{
    // Prepared once for the batch, so a search pattern is compiled a single time and not per row.
    const RenameRules::Prepared prepared(rules);
    QList<RenamePreview> rows;
    rows.reserve(facts.items.size());
    for (qsizetype index = 0; index < facts.items.size(); ++index) {
        const RenameFacts::Item &item = facts.items.at(index);
        std::optional<QDateTime> date;
        // A missing creation date falls back to the modification date, and a missing modification
        // date to the given time. With no date source the value stays empty.
        switch (rules.dateSource) {
        case RenameRules::DateSource::none: break;
        case RenameRules::DateSource::modified: date = item.modified.value_or(now); break;
        case RenameRules::DateSource::created: date = item.created ? *item.created : item.modified.value_or(now); break;
        case RenameRules::DateSource::today: date = now; break;
        }
        // The position in the batch drives the running number, so rows that end up unchanged or
        // refused use up a number too.
        const RenameRules::Result result = prepared.apply(item.name, item.isFolder, index, date);
        if (result.error) {
            rows.append({item.path, item.name, RenameProblems::invalidPattern(*result.error)});
            continue;
        }
        const QString clean = FileOps::cleanName(result.name);
        const std::optional<QString> problem = judgeName(result.name, clean);
        // A refused row shows the name exactly as the rules made it, so the fault stays visible; a
        // usable one shows the cleaned name.
        rows.append({item.path, problem ? result.name : clean, problem});
    }

    // Collisions: the usable rows' new names, and the names the batch holds now.
    std::vector<std::pair<int, QString>> keys(size_t(rows.size()));
    // Counts how many usable rows want each name. Counting is finished before any row is flagged,
    // so with three rows wanting one name all three are flagged, not just the later ones.
    QHash<std::pair<int, QString>, int> wanted;
    wanted.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).problem) {
            keys[size_t(i)] = collisionKey(facts.items.at(i).folder, rows.at(i).newName);
            ++wanted[keys[size_t(i)]];
        }
    }
    // The one row that wants each name no other row wants.
    QHash<std::pair<int, QString>, qsizetype> wantedBy;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        RenamePreview &row = rows[i];
        if (row.problem)
            continue;
        const RenameFacts::Item &item = facts.items.at(i);
        const std::pair<int, QString> &key = keys[size_t(i)];
        if (wanted.value(key) > 1) {
            row.problem = RenameProblems::sameNewName();
            continue;
        }
        // An item keeping its name, in any letter case, takes no one else's.
        if (key.second == item.foldedName)
            continue;
        // A name on the disk is a clash at once when no batch item holds it. If a batch item does,
        // the answer depends on whether that item moves away, so the row is noted in wantedBy and
        // settled below.
        if (facts.folderNames.at(item.folder).contains(key.second) && !facts.heldNames.contains(key))
            row.problem = RenameProblems::exists(row.newName);
        else
            wantedBy.insert(key, i);
    }
    // A batch item that stays where it is keeps its name taken; whoever wants that name
    // stays too, and so on down the chain. Each row is taken up once: O(n).
    std::vector<qsizetype> staying;
    // Starts with every row that won't move, whether it has a problem or keeps its name.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!renamesItem(rows.at(i)))
            staying.push_back(i);
    }
    // Say a becomes b, b becomes c, and c keeps its name. c blocks b, so b is flagged and pushed;
    // b then stays and blocks a in turn. A row that already has a problem isn't pushed again, so
    // the loop ends.
    while (!staying.empty()) {
        const qsizetype j = staying.back();
        staying.pop_back();
        const RenameFacts::Item &item = facts.items.at(j);
        const auto taker = wantedBy.constFind({item.folder, item.foldedName});
        if (taker == wantedBy.constEnd() || *taker == j || rows.at(*taker).problem)
            continue;
        rows[*taker].problem = RenameProblems::exists(rows.at(*taker).newName);
        staying.push_back(*taker);
    }
    return rows;
}

QList<RenamePreview> renamePreview(const QStringList &paths, const RenameRules &rules)
{
    return renamePreview(RenameFacts::read(paths), rules);
}

bool renamesItem(const RenamePreview &row)
{
    return !row.problem && row.newName != itemName(row.path);
}

QList<FileOp> renamePlan(const QList<RenamePreview> &rows)
{
    // These pointers refer into the caller's list, which stays unchanged for the whole call.
    QList<const RenamePreview *> kept;
    for (const RenamePreview &row : rows) {
        if (renamesItem(row))
            kept.append(&row);
    }
    if (kept.isEmpty())
        return {};
    // Folders by path: the keys compare names within one folder.
    QHash<QString, int> folderIds;
    QList<std::pair<int, QString>> currentKeys, newKeys;
    for (const RenamePreview *row : std::as_const(kept)) {
        const QString folder = parentFolder(standardizedPath(row->path));
        auto found = folderIds.constFind(folder);
        if (found == folderIds.constEnd())
            found = folderIds.insert(folder, int(folderIds.size()));
        const int id = *found;
        currentKeys.append(collisionKey(id, itemName(row->path)));
        newKeys.append(collisionKey(id, row->newName));
    }
    // The names held now and the names wanted, over all kept rows, so each row is checked against
    // the whole batch with a lookup.
    const QSet<std::pair<int, QString>> currentSet(currentKeys.begin(), currentKeys.end());
    const QSet<std::pair<int, QString>> newSet(newKeys.begin(), newKeys.end());

    QList<FileOp> temporary, final;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const RenamePreview &row = *kept.at(i);
        const QString current = itemName(row.path);
        // In a swap of a and b, each new name is still held by the other item, so both take two
        // steps. In a chain from a to b and b to c, b takes two steps as well, because a wants its
        // present name.
        const bool twoSteps = currentSet.contains(newKeys.at(i)) || newSet.contains(currentKeys.at(i))
            || foldedName(current) == foldedName(row.newName);
        if (twoSteps)
            temporary.append(FileOp::rename(row.path, temporaryName(current)));
        final.append(FileOp::rename(row.path, row.newName));
    }
    return temporary + final;
}
