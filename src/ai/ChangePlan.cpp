/*
 * Turns the JSON operations a model proposes into a plan of checked items, and later picks those
 * that may still run. parseOperations reads the objects into file operations, moves new folders in
 * existing places to the front, then validates the items in that order against a shared set of
 * paths that accepted items will make. A problem becomes text in the item's issue. applicableOps
 * and checkedOps judge the operations again by the allowed area of that moment; checkedOps also
 * compares the disk with the stamp taken at parsing.
 */
#include "ai/ChangePlan.h"

#include "ai/AllowedFolders.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QHashFunctions>
#include <QJsonObject>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <sys/stat.h>

namespace {

// The first string value with at least one character among `keys`, tried in order.
std::optional<QString> firstString(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// The tags as an array of strings; nothing when `tags` is missing, and an error when it is
// there in another shape (a bare string must not read as "no tags" and clear them).
struct TagsValue
{
    bool readable = true;
    QStringList tags;
};

TagsValue readTags(const QJsonObject &object)
{
    const QJsonValue value = object.value(QLatin1String("tags"));
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        return {false, {}};
    TagsValue result;
    for (const QJsonValue &tag : value.toArray()) {
        // One element that is not a string rejects the whole list: dropping just that element
        // would let set_tags replace the tags with an incomplete set.
        if (!tag.isString())
            return {false, {}};
        result.tags.append(tag.toString());
    }
    return result;
}

QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first; the other way round, the backslash put before a quote would itself be
    // doubled. The three characters a"b come out as "a\"b".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The model's object as text for the review sheet: ["op": "x", "path": "y"], keys sorted.
QString describeJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return quoted(value.toString());
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits keep different doubles apart; the cost is that 0.1 shows as
    // 0.10000000000000001, while 3 stays 3.
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &element : value.toArray())
            parts.append(describeJson(element));
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty())
            return QStringLiteral("[:]");
        QStringList parts;
        for (auto it = object.begin(); it != object.end(); ++it)
            parts.append(quoted(it.key()) + QStringLiteral(": ") + describeJson(it.value()));
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    }
    return {};
}

// Whether something is at `path` with links followed (a dangling link is nothing).
bool existsFollowingLinks(const QString &path)
{
    struct stat st;
    return ::stat(FileNames::toKernel(path).constData(), &st) == 0;
}

// Pass 1: the operation an object asks for, or nothing when it is not understood.
std::optional<FileOp> readOperation(const QJsonObject &object, const QString &base)
{
    auto path = [&](std::initializer_list<const char *> keys) -> std::optional<QString> {
        if (const std::optional<QString> text = firstString(object, keys))
            return resolvePathArgument(*text, base);
        return std::nullopt;
    };
    const QJsonValue opValue = object.value(QLatin1String("op"));
    const QString name = opValue.isString() ? opValue.toString().toLower() : QString();
    const std::optional<QString> source = path({"path", "source"});
    const std::optional<QString> destination = path({"destination_folder", "destination", "to"});

    if (name == QLatin1String("create_folder") || name == QLatin1String("mkdir") || name == QLatin1String("new_folder")) {
        // With a name given, the paths say where the folder goes, and `source` is the third choice
        // for its parent: path "Docs" with name "New" makes Docs/New.
        if (const std::optional<QString> folderName = firstString(object, {"name", "new_name"})) {
            const std::optional<QString> parent = path({"parent"});
            return FileOp::createFolder(parent ? *parent : destination ? *destination : source ? *source : base, *folderName);
        }
        // Without a name the path is the new folder itself: "Docs/New" is split into the parent
        // Docs and the name New.
        if (source)
            return FileOp::createFolder(parentFolder(*source), itemName(*source));
        return std::nullopt;
    }
    if (!source)
        return std::nullopt;
    if (name == QLatin1String("rename")) {
        if (const std::optional<QString> newName = firstString(object, {"new_name", "name"}))
            return FileOp::rename(*source, *newName);
        return std::nullopt;
    }
    if (name == QLatin1String("move") || name == QLatin1String("copy")) {
        if (!destination)
            return std::nullopt;
        return name == QLatin1String("move") ? FileOp::move(*source, *destination) : FileOp::copy(*source, *destination);
    }
    if (name == QLatin1String("trash") || name == QLatin1String("delete"))
        return FileOp::trash(*source);
    // Read this late so that a malformed `tags` value does not spoil a move or rename that happens
    // to carry one.
    const TagsValue tags = readTags(object);
    if (!tags.readable)
        return std::nullopt;
    if (name == QLatin1String("add_tags") || name == QLatin1String("tag")) {
        // Adding nothing is refused, while set_tags below accepts an empty list, and a missing
        // `tags` key reads as one.
        if (tags.tags.isEmpty())
            return std::nullopt;
        return FileOp::addTags(*source, tags.tags);
    }
    if (name == QLatin1String("set_tags"))
        return FileOp::setTags(*source, tags.tags); // no tags clears them
    return std::nullopt;
}

// Expects a name already cleaned. Joined to a folder, "." and ".." would mean the folder itself or
// its parent instead of a new item.
bool isReservedName(const QString &clean)
{
    return clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..");
}

const QString outsideAllowed = QStringLiteral("Outside the folders Velto lets AI change");
const QString controlInName = QStringLiteral("Name contains a line break or another control character");
const QString hiddenInName =
    QStringLiteral("Name contains an invisible or text-direction character that can make it look like another name");

// A name the model proposes must not hold what makes a name lie in a list or a shell: line
// breaks, tabs and other control characters, and the invisible format characters that
// reorder or hide what is shown (a right-to-left override makes "backup\u202Etxt.sh" read
// as "backuphs.txt"). A person can still make such names by hand. The reason, or nothing.
std::optional<QString> disguisingCharacter(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // Pairs are joined because the category belongs to the whole code point: invisible tag
        // characters such as U+E0041 lie beyond U+FFFF, and their halves would be classed as
        // surrogates and pass.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return controlInName;
        if (category == QChar::Other_Format)
            return hiddenInName;
    }
    return std::nullopt;
}

// Pass 3 for one understood operation: the issue, or nothing. On success `op` carries the
// cleaned name the engine will use, and `made` the path it will create (if any).
std::optional<QString> validate(FileOp &op, const QSet<QString> &planned, QString &made)
{
    auto known = [&planned](const QString &path) { return planned.contains(standardizedPath(path)); };
    // Handled apart because `op.path` is the parent here, not an item to act on, and it may be a
    // folder that an earlier item makes.
    if (op.kind == FileOp::Kind::createFolder) {
        const QString clean = FileOps::cleanName(op.name);
        if (isReservedName(clean) || op.name.contains(QLatin1Char('/')))
            return QStringLiteral("Invalid folder name");
        if (const std::optional<QString> reason = disguisingCharacter(clean))
            return reason;
        made = childPath(standardizedPath(op.path), clean);
        if (!isAllowedForAIChange(made))
            return outsideAllowed;
        if (!existsFollowingLinks(op.path) && !known(op.path))
            return QStringLiteral("Parent folder doesn't exist: ") + itemName(op.path);
        op.name = clean;
        return std::nullopt;
    }
    if (!isAllowedForAIChange(op.path))
        return outsideAllowed;
    if (!existsOnDisk(op.path) && !known(op.path))
        return QStringLiteral("Doesn't exist: ") + itemName(op.path);
    switch (op.kind) {
    case FileOp::Kind::move:
    case FileOp::Kind::copy:
        // The item keeps its name: moving /a/x.txt to /b makes /b/x.txt, and that full path, not
        // just the folder, has to be allowed.
        made = childPath(standardizedPath(op.toFolder), itemName(op.path));
        if (!isAllowedForAIChange(made))
            return QStringLiteral("Destination is outside the allowed folders");
        // Links are followed because the folder has to receive an item, which a dangling link
        // cannot do.
        if (!existsFollowingLinks(op.toFolder) && !known(op.toFolder))
            return QStringLiteral("Destination folder doesn't exist: ") + itemName(op.toFolder);
        return std::nullopt;
    case FileOp::Kind::rename: {
        if (op.name.contains(QLatin1Char('/')))
            return QStringLiteral("New name contains '/'");
        const QString clean = FileOps::cleanName(op.name);
        if (isReservedName(clean))
            return QStringLiteral("Invalid name");
        if (const std::optional<QString> reason = disguisingCharacter(clean))
            return reason;
        made = childPath(parentFolder(op.path), clean);
        // A new name must not plant an item where the rule refuses one (".bashrc" in home).
        if (!isAllowedForAIChange(made))
            return outsideAllowed;
        op.name = clean;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// `seen` is left out although operator== compares it: equal items still hash alike, and items that
// differ just in the stamp collide. Hashing has_value() separately tells no issue from an empty
// one.
size_t qHash(const PlanItem &item, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, item.id);
    seed = hash(seed, item.op);
    seed = hash(seed, item.enabled);
    seed = hash(seed, item.issue.has_value());
    return hash(seed, item.issue.value_or(QString()));
}

QString resolvePathArgument(const QString &text, const QString &baseFolder)
{
    return resolvePathArgument(text, baseFolder, realHomeFolder());
}

QString resolvePathArgument(const QString &text, const QString &baseFolder, const QString &home)
{
    const QString trimmed = text.trimmed();
    // A URL that pathOfFileUri cannot read falls through and is treated as a relative name inside
    // `baseFolder`.
    if (trimmed.startsWith(QLatin1String("file://"))) {
        // By its bytes: "%E9" is the byte 0xE9, whatever UTF-8 makes of it.
        if (const std::optional<QString> local = FileNames::pathOfFileUri(FileNames::toKernel(trimmed)))
            return standardizedPath(*local);
    }
    QString path = trimmed;
    // mid(1) keeps the slash, so "~/a" with the home /home/u becomes /home/u/a. "~x" matches
    // neither test and goes on as a relative name.
    if (trimmed == QLatin1String("~"))
        path = home;
    else if (trimmed.startsWith(QLatin1String("~/")))
        path = home + trimmed.mid(1);
    if (!path.startsWith(QLatin1Char('/')))
        path = childPath(baseFolder, path);
    return standardizedPath(path);
}

Plan Plan::parseOperations(const QString &summary, const QJsonArray &operations, const QString &baseFolder)
{
    struct Pair
    {
        std::optional<FileOp> op;
        QJsonValue object;
    };
    const QString base = standardizedPath(baseFolder);
    QList<Pair> pairs;
    for (const QJsonValue &value : operations)
        pairs.append({readOperation(value.toObject(), base), value});

    // New folders in places that exist go first, so later items may refer to them.
    std::stable_partition(pairs.begin(), pairs.end(), [](const Pair &pair) {
        // Judged by the disk alone, so a folder inside another planned folder keeps its place
        // among the rest. With New not there yet, "move a to New/Sub, make New, make New/Sub"
        // becomes New, move, New/Sub, and the move gets an issue because its destination is not
        // planned yet.
        return pair.op && pair.op->kind == FileOp::Kind::createFolder && existsFollowingLinks(pair.op->path);
    });

    Plan plan{QUuid::createUuid(), summary, {}};
    QSet<QString> planned;
    for (Pair &pair : pairs) {
        PlanItem item{QUuid::createUuid(), {}, false, std::nullopt, std::nullopt};
        if (!pair.op) {
            // PlanItem has to hold some operation; this placeholder does not run, since
            // applicableOps and checkedOps leave out items with an issue.
            item.op = FileOp::createFolder(base, QStringLiteral("?"));
            item.issue = QStringLiteral("Could not understand: ") + describeJson(pair.object);
        } else {
            item.op = *pair.op;
            QString made;
            item.issue = validate(item.op, planned, made);
            // A rejected item adds nothing here, so later items that need what it would make are
            // rejected in turn, unless the place is on disk already.
            if (!item.issue && !made.isEmpty())
                planned.insert(standardizedPath(made));
            // Taken from the disk as it is now, so an item that an earlier one has yet to make
            // gets no stamp, and checkedOps lets it through without a comparison.
            if (!item.issue && item.op.kind != FileOp::Kind::createFolder)
                item.seen = ItemStamp::of(item.op.path);
        }
        item.enabled = !item.issue;
        plan.items.append(item);
    }
    return plan;
}

QList<FileOp> Plan::applicableOps() const
{
    QList<FileOp> ops;
    for (const PlanItem &item : items) {
        if (item.enabled && !item.issue && isOpAllowedForAIChange(item.op))
            ops.append(item.op);
    }
    return ops;
}

Plan::Checked Plan::checkedOps() const
{
    Checked checked;
    for (const PlanItem &item : items) {
        // Items switched off, with an issue or no longer allowed drop out without a word;
        // `skipped` holds those whose stamp no longer fits.
        if (!item.enabled || item.issue || !isOpAllowedForAIChange(item.op))
            continue;
        if (item.seen) {
            const std::optional<ItemStamp> now = ItemStamp::of(item.op.path);
            if (!now) {
                checked.skipped.append({item.op, QStringLiteral("No longer there; left alone")});
                continue;
            }
            if (!item.seen->sameItemAs(*now)) {
                checked.skipped.append({item.op, QStringLiteral("Changed since the plan was made; left alone")});
                continue;
            }
        }
        checked.ops.append(item.op);
    }
    return checked;
}

std::optional<ItemStamp> ItemStamp::of(const QString &path)
{
    struct stat st;
    // Any failure counts as absence, so an item below a folder that can no longer be searched is
    // reported as gone too.
    if (::lstat(FileNames::toKernel(path).constData(), &st) != 0)
        return std::nullopt;
    ItemStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.isDirectory = S_ISDIR(st.st_mode);
    stamp.size = st.st_size;
    // Widening the seconds first keeps the product in 64 bits: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

bool ItemStamp::sameItemAs(const ItemStamp &now) const
{
    // Inode numbers are unique only within one device, so both are compared. Saving a file by
    // renaming a new one over it gives another inode and counts as a change.
    if (device != now.device || inode != now.inode || isDirectory != now.isDirectory)
        return false;
    // A folder's size and time are ignored, since adding an entry to it changes its modification
    // time.
    return isDirectory || (size == now.size && modifiedNs == now.modifiedNs);
}

QString Plan::undoLabel() const
{
    // Forty characters as people count them: a character is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, summary);
    // Stays 0 for an empty summary, which leaves the label as "AI: ".
    qsizetype end = 0;
    for (int count = 0; count < 40 && graphemes.toNextBoundary() >= 0; ++count)
        end = graphemes.position();
    return QStringLiteral("AI: ") + summary.left(end);
}

QFuture<OpOutcome> Plan::apply(FileOps &engine) const
{
    return engine.run(applicableOps(), undoLabel());
}
