/*
 * Keeps an item's tags in one extended attribute. parse() and serialize() convert between the
 * attribute's bytes and the list of names. The reading functions differ in whether a failure can
 * be told from having no tags; write() checks the names and passes the bytes to writeAttribute(),
 * which turns an error number into a sentence.
 */
#include "platform/Tags.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Tags {

QStringList parse(const QByteArray &value)
{
    QStringList tags;
    for (const QByteArray &piece : value.split(',')) {
        // "red, ,blue" gives "red" and "blue": the blank piece is empty once trimmed. Duplicates
        // stay.
        const QString tag = FileNames::fromKernel(piece).trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// Doesn't look for commas inside a tag; write() refuses those first, and another caller has to do
// the same.
QByteArray serialize(const QStringList &tags)
{
    QByteArrayList pieces;
    pieces.reserve(tags.size());
    for (const QString &tag : tags)
        pieces.append(FileNames::toKernel(tag));
    return pieces.join(',');
}

std::optional<QByteArray> readAttribute(const QString &path)
{
    return ExtendedAttributes::read(path, attributeName);
}

QStringList read(const QString &path)
{
    return parse(readAttribute(path).value_or(QByteArray()));
}

std::optional<QStringList> readIfReadable(const QString &path)
{
    int error = 0;
    const std::optional<QByteArray> value = ExtendedAttributes::read(path, attributeName, &error);
    // No value with `error` still 0 means the item is untagged and gives an empty list, not none.
    if (error != 0)
        return std::nullopt;
    return parse(value.value_or(QByteArray()));
}

QString writeAttribute(const QString &path, const std::optional<QByteArray> &value)
{
    const int error = ExtendedAttributes::write(path, attributeName, value);
    if (error == 0)
        return {};
    const QByteArray name = FileNames::toKernel(path);
    const QString display = FileNames::shown(itemName(path));
    if (error == ENOTSUP)
        return QStringLiteral("Tags can’t be saved on “%1” because its disk doesn’t support them.").arg(display);
    struct stat st;
    // Linux refuses user attributes on a symbolic link with EPERM, but the same error has other
    // causes, so the item's type is checked before the link is blamed. lstat is needed here, as
    // stat would look at the target.
    if (error == EPERM && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return QStringLiteral("Tags can’t be saved on the link “%1”.").arg(display);
    // Both texts go into one arg() call, so a "%2" inside the file name isn't taken for the place
    // of the error text.
    return QStringLiteral("Tags couldn’t be saved on “%1”: %2.").arg(display, QString::fromLocal8Bit(std::strerror(error)));
}

QString write(const QString &path, const QStringList &tags)
{
    // The attribute has no way to hold a comma inside a tag: it would read back as two.
    for (const QString &tag : tags) {
        if (tag.contains(QLatin1Char(',')))
            return QStringLiteral("A tag can’t contain a comma: “%1”.").arg(FileNames::shown(tag));
    }
    if (tags.isEmpty())
        return writeAttribute(path, std::nullopt);
    return writeAttribute(path, serialize(tags));
}

} // namespace Tags
