#include "core/FileItem.h"

#include <QHash>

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

template<typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

} // namespace

size_t qHash(const FileItem &item, size_t seed)
{
    seed = qHashMulti(seed, item.path, item.name, item.isDirectory, item.isPackage, item.isHidden, item.isSymlink);
    seed = hashOptional(item.size, seed);
    seed = hashOptional(item.modified, seed);
    seed = hashOptional(item.created, seed);
    seed = hashOptional(item.added, seed);
    seed = qHashMulti(seed, item.kind, item.tags);
    seed = hashOptional(item.contentType, seed);
    return qHashMulti(seed, item.isCloudItem, item.isCloudOnly);
}
