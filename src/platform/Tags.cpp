#include "platform/Tags.h"

#include "platform/ExtendedAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace Tags {

QStringList parse(const QByteArray &value)
{
    QStringList tags;
    for (const QByteArray &piece : value.split(',')) {
        const QString tag = QString::fromUtf8(piece).trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QByteArray serialize(const QStringList &tags)
{
    QByteArrayList pieces;
    pieces.reserve(tags.size());
    for (const QString &tag : tags)
        pieces.append(tag.toUtf8());
    return pieces.join(',');
}

QStringList read(const QString &path)
{
    const std::optional<QByteArray> value = ExtendedAttributes::read(path, attributeName);
    return value ? parse(*value) : QStringList();
}

QString write(const QString &path, const QStringList &tags)
{
    const QByteArray name = QFile::encodeName(path);
    const QString display = QFileInfo(path).fileName();
    int result;
    if (tags.isEmpty()) {
        result = ::lremovexattr(name.constData(), attributeName);
        if (result != 0 && errno == ENODATA)
            return {};
    } else {
        const QByteArray value = serialize(tags);
        result = ::lsetxattr(name.constData(), attributeName, value.constData(), size_t(value.size()), 0);
    }
    if (result == 0)
        return {};
    const int error = errno;
    if (error == ENOTSUP)
        return QStringLiteral("Tags can’t be saved on “%1” because its disk doesn’t support them.").arg(display);
    if (error == EPERM && QFileInfo(path).isSymLink())
        return QStringLiteral("Tags can’t be saved on the link “%1”.").arg(display);
    return QStringLiteral("Tags couldn’t be saved on “%1”: %2.").arg(display, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace Tags
