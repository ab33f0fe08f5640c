#include "remote/SshConfigHosts.h"

#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

QStringList parseSshConfigHosts(const QByteArray &text)
{
    QStringList hosts;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // "Host a b", "Host=a b", "host  a": the keyword ends at a blank or "=".
        qsizetype end = 0;
        while (end < line.size() && !line.at(end).isSpace() && line.at(end) != u'=')
            ++end;
        if (line.left(end).compare(QLatin1String("Host"), Qt::CaseInsensitive) != 0)
            continue;
        QString rest = line.mid(end).trimmed();
        if (rest.startsWith(u'='))
            rest = rest.mid(1);
        for (const QString &name : rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (name.contains(u'*') || name.contains(u'?') || name.startsWith(u'!') || name.startsWith(u'-'))
                continue;
            if (!hosts.contains(name))
                hosts.append(name);
        }
    }
    return hosts;
}

QStringList sshConfigHosts(const QString &path)
{
    const QString file = path.isEmpty() ? Paths::homeFolder() + QStringLiteral("/.ssh/config") : path;
    struct Cached
    {
        QDateTime modified;
        qint64 size = -1;
        QStringList hosts;
    };
    static QMutex lock;
    static QHash<QString, Cached> cache;

    const QFileInfo info(file);
    if (!info.isFile())
        return {};
    {
        QMutexLocker locker(&lock);
        const auto it = cache.constFind(file);
        if (it != cache.cend() && it->modified == info.lastModified() && it->size == info.size())
            return it->hosts;
    }
    const OwnFileRead read = readOwnFile(file, 1 << 20);
    const QStringList hosts = read.contents ? parseSshConfigHosts(*read.contents) : QStringList();
    QMutexLocker locker(&lock);
    cache.insert(file, {info.lastModified(), info.size(), hosts});
    return hosts;
}
