#pragma once

#include <QColor>
#include <QDateTime>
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
// the same file is a new item. `path`, absolute, is the entry's identity, exactly as
// handed to the builder (not canonicalised, links not resolved). Dates are UTC
// QDateTimes. Safe to build on any thread and hand between threads.
struct FileItem
{
    QString path;
    QString name;
    bool isDirectory = false;
    bool isPackage = false;
    bool isHidden = false;
    bool isSymlink = false;
    std::optional<qint64> size;           // absent for a folder that is not a package
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created;
    std::optional<QDateTime> added;       // Linux keeps none: always absent
    QString kind;                         // the MIME type's comment; "Folder" or "Document" as fallbacks
    QStringList tags;                     // "user.xdg.tags" in stored order
    std::optional<QString> contentType;   // MIME type name, e.g. "text/plain"
    bool isCloudItem = false;             // nothing is a cloud item on Linux
    bool isCloudOnly = false;

    QUrl url() const { return QUrl::fromLocalFile(path); }

    // Derived sort values.
    QDateTime addedSortDate() const;      // added, else created, else the distant past
    QDateTime modifiedSortDate() const;   // modified, else the distant past
    QDateTime createdSortDate() const;    // created, else the distant past
    qint64 sortSize() const { return size.value_or(-1); }
    QString tagSortText() const;          // "~", or the colour digit (8 for other names) + first tag

    friend bool operator==(const FileItem &, const FileItem &) = default;
};

// Memberwise over all fields, agreeing with equality.
size_t qHash(const FileItem &item, size_t seed = 0);

// The distant past used by the sort dates.
QDateTime distantPast();

Q_DECLARE_METATYPE(FileItem)
