/*
 * Resolves symbolic links by walking a path one component at a time. `pending` holds the
 * components still to apply and `done` the path reached so far; a link's text goes to the front of
 * `pending`, so its parts pass through the same loop. The one-argument form starts at "/", the
 * other at a folder its caller must have resolved already.
 */
#include "platform/SymbolicLinks.h"

#include "platform/FileNames.h"

#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder above a resolved path ("/" stays "/").
QString upOne(const QString &resolved)
{
    const int slash = resolved.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : resolved.left(slash);
}

QString joined(const QString &folder, const QString &name)
{
    if (folder == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

std::optional<QString> linkTarget(const QString &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(FileNames::toKernel(path).constData(), target, sizeof target);
    // readlink neither ends the text with a null nor reports that it was cut, so a completely
    // filled buffer counts as cut and gives nothing.
    if (length <= 0 || size_t(length) >= sizeof target)
        return std::nullopt;
    return FileNames::fromKernel(QByteArray(target, int(length)));
}

QString resolveLinks(const QString &path)
{
    return resolveLinks(QStringLiteral("/"), path);
}

QString resolveLinks(const QString &resolvedFolder, const QString &name)
{
    QStringList pending = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString done = resolvedFolder;
    bool missing = false; // below a missing item nothing can be a link
    int linksLeft = 40;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == QLatin1String("."))
            continue;
        // A followed link has been replaced by its target by now, so with /a leading to /x/y,
        // "/a/.." becomes "/x" and not "/".
        if (component == QLatin1String("..")) {
            done = upOne(done);
            continue;
        }
        const QString next = joined(done, component);
        if (!missing) {
            const QByteArray encoded = FileNames::toKernel(next);
            struct stat st;
            if (::lstat(encoded.constData(), &st) != 0) {
                missing = true;
            } else if (S_ISLNK(st.st_mode) && linksLeft > 0) {
                if (const std::optional<QString> text = linkTarget(next)) {
                    --linksLeft;
                    // `done` doesn't hold the link's own name yet, so a relative text starts from
                    // the link's folder: if /srv/docs holds "../data", then "/srv/docs/a" leaves
                    // "..", "data", "a" to apply to "/srv" and ends as "/data/a".
                    pending = text->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
                    if (text->startsWith(QLatin1Char('/')))
                        done = QStringLiteral("/");
                    continue;
                }
                missing = true;
            } else if (S_ISLNK(st.st_mode)) {
                missing = true;
            }
        }
        done = next;
    }
    return done;
}
