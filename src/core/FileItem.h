#pragma once

#include "core/CompactOptional.h"

#include <QColor>
#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The seven tag colours, in this order (the order gives the tag sort digits).
enum class TagColor { red, orange, yellow, green, blue, purple, gray };

namespace TagColors {
// "Red" … "Gray".
QString rawValue(TagColor tag);
// The case whose raw value equals `raw` exactly (case-sensitive), else nothing.
std::optional<TagColor> fromRaw(const QString &raw);
// The desktop colour of the same name, for tag dots and menus.
QColor color(TagColor tag);
constexpr TagColor allCases[] = {TagColor::red,  TagColor::orange, TagColor::yellow, TagColor::green,
                                  TagColor::blue, TagColor::purple, TagColor::gray};
} // namespace TagColors

// One directory entry as it was when listed. Immutable once built; a fresher state of
// the same file is a new item. The path, absolute, is the entry's identity, exactly as
// handed to the builder (not canonicalised, links not resolved; a trailing slash dropped).
// Dates are UTC QDateTimes. Safe to build on any thread and hand between threads.
//
// Memory: a listing holds hundreds of thousands of items, so an item keeps nothing it can
// share or derive. The path is the folder prefix (one record shared by all items of a folder)
// followed by `name`; kind and MIME type are one shared record per distinct pair; the size
// and dates are optionals without a flag of their own.
struct FileItem
{
    QString name;                         // the last component of the path
    bool isDirectory = false;
    bool isPackage = false;
    bool isHidden = false;
    bool isSymlink = false;
    bool isCloudItem = false;             // nothing is a cloud item on Linux
    bool isCloudOnly = false;

private:
    // Set when the path does not end with the name ("/tmp/"): the folder prefix is the whole
    // path. Declared beside the flags, where it takes no room of its own.
    bool m_pathIsWhole = false;

public:
    CompactOptional<qint64> size;         // absent for a folder that is not a package
    CompactOptional<QDateTime> modified;  // absent also for a date that is not valid
    CompactOptional<QDateTime> created;
    CompactOptional<QDateTime> added;     // Linux keeps none: always absent
    QStringList tags;                     // "user.xdg.tags" in stored order

    // The absolute path: the folder prefix followed by the name (a new string each call).
    QString path() const;
    // Sets the path; `name` becomes its last component.
    void setPath(const QString &path);
    // Sets the path from the folder prefix, ending in "/" and shared by the items of one
    // folder, and the name.
    void setPath(const QString &folderPrefix, const QString &itemName);

    // The MIME type's comment; "Folder" or "Document" as fallbacks.
    const QString &kind() const;
    void setKind(const QString &kind);
    // The MIME type's name, e.g. "text/plain".
    const std::optional<QString> &contentType() const;
    void setContentType(const std::optional<QString> &type);
    void setKindAndContentType(const QString &kind, const std::optional<QString> &type);
    // The same through the shared record of the pair, for builders that give many items one
    // pair: no lookup per item. Records live as long as the process.
    struct KindRecord;
    static const KindRecord *kindRecord(const QString &kind, const std::optional<QString> &type);
    void setKindRecord(const KindRecord *record) { m_kind = record; }

    QUrl url() const { return QUrl::fromLocalFile(path()); }

    // Derived sort values.
    QDateTime addedSortDate() const;      // added, else created, else the distant past
    QDateTime modifiedSortDate() const;   // modified, else the distant past
    QDateTime createdSortDate() const;    // created, else the distant past
    qint64 sortSize() const { return size.value_or(-1); }
    QString tagSortText() const;          // "~", or the colour digit (8 for other names) + first tag

    friend bool operator==(const FileItem &, const FileItem &) = default;

    // The folder prefix's text, "" for an item without a path.
    const QString &folderPrefix() const;

private:
    // One record per folder prefix, shared by the items built from it; equal by its text.
    struct FolderPrefixData;
    class FolderPrefix
    {
    public:
        FolderPrefix();
        ~FolderPrefix();
        FolderPrefix(const FolderPrefix &other);
        FolderPrefix &operator=(const FolderPrefix &other);
        void set(const QString &text);
        const QString &text() const;
        bool operator==(const FolderPrefix &other) const;

    private:
        QExplicitlySharedDataPointer<FolderPrefixData> d;
    };

    FolderPrefix m_folderPrefix;
    const KindRecord *m_kind = nullptr;   // null: no kind, no content type
};

// Memberwise over all fields, agreeing with equality.
size_t qHash(const FileItem &item, size_t seed = 0);

// The distant past used by the sort dates.
QDateTime distantPast();

Q_DECLARE_METATYPE(FileItem)

// Lists of items move by memcpy when they grow or shift: every member is relocatable.
Q_DECLARE_TYPEINFO(FileItem, Q_RELOCATABLE_TYPE);
