/*
 * Builds, compares and hashes directory entries and derives their sort keys. An item points to
 * shared records for its folder prefix and for its kind and MIME type: setPath splits a path and
 * path() joins it again, while the kind setters look up the record of the new pair. Prefix records
 * are reused per thread and counted by reference; kind records sit in one table behind a mutex. A
 * record stays unchanged once filled in, since other items may point to it.
 */
#include "core/FileItem.h"

#include "platform/Paths.h"

#include <QHash>

#include <deque>
#include <mutex>

namespace TagColors {

QString rawValue(TagColor tag)
{
    switch (tag) {
    case TagColor::red: return QStringLiteral("Red");
    case TagColor::orange: return QStringLiteral("Orange");
    case TagColor::yellow: return QStringLiteral("Yellow");
    case TagColor::green: return QStringLiteral("Green");
    case TagColor::blue: return QStringLiteral("Blue");
    case TagColor::purple: return QStringLiteral("Purple");
    case TagColor::gray: return QStringLiteral("Gray");
    }
    return {};
}

std::optional<TagColor> fromRaw(const QString &raw)
{
    for (TagColor tag : allCases) {
        if (rawValue(tag) == raw)
            return tag;
    }
    return std::nullopt;
}

QColor color(TagColor tag)
{
    switch (tag) {
    case TagColor::red: return QColor(0xff, 0x3b, 0x30);
    case TagColor::orange: return QColor(0xff, 0x95, 0x00);
    case TagColor::yellow: return QColor(0xff, 0xcc, 0x00);
    case TagColor::green: return QColor(0x28, 0xcd, 0x41);
    case TagColor::blue: return QColor(0x00, 0x7a, 0xff);
    case TagColor::purple: return QColor(0xaf, 0x52, 0xde);
    case TagColor::gray: return QColor(0x8e, 0x8e, 0x93);
    }
    return {};
}

} // namespace TagColors

QDateTime distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

struct FileItem::KindRecord
{
    QString kind;
    std::optional<QString> contentType;
};

// Kind records by their pair; the few dozen kinds of a session, shared by every item. The
// deque keeps each record where it is while more are added.
const FileItem::KindRecord *FileItem::kindRecord(const QString &kind, const std::optional<QString> &contentType)
{
    if (kind.isEmpty() && !contentType)
        return nullptr;
    static std::mutex mutex;
    static std::deque<KindRecord> records;
    static QHash<std::pair<QString, QString>, const KindRecord *> byPair;
    // The type is absent, or a name; a name never starts with a NUL, so one marks absence.
    const std::pair<QString, QString> key(kind, contentType ? *contentType : QString(QChar(0)));
    std::lock_guard guard(mutex);
    // operator[] inserts a null pointer for a new pair, filled in under the same lock. A pair must
    // have just one record: the defaulted equality of FileItem compares m_kind as a pointer, so a
    // second record would make equal items differ.
    const KindRecord *&record = byPair[key];
    if (!record)
        record = &records.emplace_back(KindRecord{kind, contentType});
    return record;
}

struct FileItem::FolderPrefixData : QSharedData
{
    QString text;
};

// Defined here, where FolderPrefixData is complete: the shared pointer needs the full type to copy
// or delete a record.
FileItem::FolderPrefix::FolderPrefix() = default;
FileItem::FolderPrefix::~FolderPrefix() = default;
FileItem::FolderPrefix::FolderPrefix(const FolderPrefix &other) = default;
FileItem::FolderPrefix &FileItem::FolderPrefix::operator=(const FolderPrefix &other) = default;

void FileItem::FolderPrefix::set(const QString &text)
{
    // Builders hand every item of a folder the same string: the record made for the last one
    // on this thread serves the next, so a listing makes one record per folder.
    thread_local QExplicitlySharedDataPointer<FolderPrefixData> last;
    // A different text gets a new record, because earlier items may still hold the old one.
    // isSharedWith spares the character comparison when both strings use the same data.
    if (!last || (!last->text.isSharedWith(text) && last->text != text)) {
        last = new FolderPrefixData;
        last->text = text;
    }
    d = last;
}

const QString &FileItem::FolderPrefix::text() const
{
    static const QString none;
    return d ? d->text : none;
}

bool FileItem::FolderPrefix::operator==(const FolderPrefix &other) const
{
    // Items of one folder built on different threads hold different records, so unequal pointers
    // still need their texts compared.
    return d == other.d || text() == other.text();
}

const QString &FileItem::folderPrefix() const
{
    return m_folderPrefix.text();
}

QString FileItem::path() const
{
    return m_pathIsWhole ? m_folderPrefix.text() : m_folderPrefix.text() + name;
}

void FileItem::setPath(const QString &path)
{
    name = itemName(path);
    m_pathIsWhole = false;
    // For "/tmp/a.txt" the name is "a.txt" and the prefix "/tmp/", its slash kept because path()
    // joins the two without a separator.
    if (path.endsWith(name)) {
        m_folderPrefix.set(path.chopped(name.size()));
    } else {
        m_folderPrefix.set(path);
        m_pathIsWhole = true;
    }
}

void FileItem::setPath(const QString &folderPrefix, const QString &itemName)
{
    m_folderPrefix.set(folderPrefix);
    name = itemName;
    m_pathIsWhole = false;
}

const QString &FileItem::kind() const
{
    static const QString none;
    return m_kind ? m_kind->kind : none;
}

const std::optional<QString> &FileItem::contentType() const
{
    static const std::optional<QString> none;
    return m_kind ? m_kind->contentType : none;
}

void FileItem::setKind(const QString &kind)
{
    // The item moves to the record of the new pair and keeps its current content type; editing the
    // record would change other items too.
    m_kind = kindRecord(kind, contentType());
}

void FileItem::setContentType(const std::optional<QString> &type)
{
    m_kind = kindRecord(kind(), type);
}

void FileItem::setKindAndContentType(const QString &kind, const std::optional<QString> &type)
{
    m_kind = kindRecord(kind, type);
}

QDateTime FileItem::addedSortDate() const
{
    if (added)
        return *added;
    if (created)
        return *created;
    return distantPast();
}

QDateTime FileItem::modifiedSortDate() const
{
    return modified.value_or(distantPast());
}

QDateTime FileItem::createdSortDate() const
{
    return created.value_or(distantPast());
}

// A first tag "Red" gives "0Red", "Gray" gives "6Gray" and "Work" gives "8Work". By character
// code, colours come first in enum order, then other names, then untagged items.
QString FileItem::tagSortText() const
{
    if (tags.isEmpty())
        return QStringLiteral("~");
    const QString &first = tags.first();
    if (const auto colour = TagColors::fromRaw(first))
        return QString::number(int(*colour)) + first;
    return QLatin1Char('8') + first;
}

namespace {

// A std::optional or a CompactOptional.
template<typename Optional>
size_t hashOptional(const Optional &value, size_t seed)
{
    // The true or false keeps a present size of 0 apart from an absent size.
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

} // namespace

size_t qHash(const FileItem &item, size_t seed)
{
    // Hashes the path and kind as text, not the record pointers: equal items may hold separate
    // prefix records and must still hash alike.
    seed = qHashMulti(seed, item.path(), item.name, item.isDirectory, item.isPackage, item.isHidden, item.isSymlink);
    seed = hashOptional(item.size, seed);
    seed = hashOptional(item.modified, seed);
    seed = hashOptional(item.created, seed);
    seed = hashOptional(item.added, seed);
    seed = qHashMulti(seed, item.kind(), item.tags);
    seed = hashOptional(item.contentType(), seed);
    return qHashMulti(seed, item.isCloudItem, item.isCloudOnly);
}

// A listing holds hundreds of thousands of items: keep them from growing unnoticed.
static_assert(sizeof(FileItem) <= 104, "FileItem grew");
