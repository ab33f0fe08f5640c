#pragma once

#include "ai/AllowedFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A home folder that HOME reaches through a symbolic link (so every rule must resolve it),
// with links that lead out of the allowed places:
//   Documents/Report.pdf, Projects/.gitignore, .config/app/x.conf, notes.txt, a.txt
//   Desktop/prefs    -> <home>/.config/app
//   Desktop/to-ssh   -> <home>/.ssh                (dangling: .ssh does not exist)
//   Desktop/volume   -> /media/tester/Disk/photos  (a volume of volumeArea())
//   Documents/up     -> ..                         (relative, back to the home folder)
// Must be set up before anything asks for realHomeFolder() (it is read once per process).
struct HomeFixture
{
    QTemporaryDir dir;
    QString real; // the home folder, links resolved
    QString home; // the home folder as HOME names it (through a link)

    bool setUp()
    {
        if (!dir.isValid())
            return false;
        real = QDir(dir.path()).canonicalPath() + QStringLiteral("/real-home");
        home = QDir(dir.path()).canonicalPath() + QStringLiteral("/home-link");
        bool ok = QDir().mkpath(real) && QFile::link(real, home);
        qputenv("HOME", QFile::encodeName(home));
        for (const char *folder : {"Documents", "Projects", ".config/app", "Desktop"})
            ok = ok && QDir().mkpath(real + QLatin1Char('/') + QLatin1String(folder));
        for (const char *file : {"Documents/Report.pdf", "Projects/.gitignore", ".config/app/x.conf", "notes.txt", "a.txt"})
            ok = ok && write(real + QLatin1Char('/') + QLatin1String(file));
        ok = ok && link(real + QStringLiteral("/.config/app"), real + QStringLiteral("/Desktop/prefs"));
        ok = ok && link(real + QStringLiteral("/.ssh"), real + QStringLiteral("/Desktop/to-ssh"));
        ok = ok && link(QStringLiteral("/media/tester/Disk/photos"), real + QStringLiteral("/Desktop/volume"));
        ok = ok && link(QStringLiteral(".."), real + QStringLiteral("/Documents/up"));
        return ok && realHomeFolder() == real;
    }

    // A path inside the home folder as the person names it.
    QString at(const QString &relative) const { return relative.isEmpty() ? home : home + QLatin1Char('/') + relative; }

    static bool write(const QString &path, const QByteArray &content = "x")
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    static bool link(const QString &target, const QString &path)
    {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
    }
};

// The home folder of `fixture` and a mount table with the volume /media/tester/Disk, a gvfs
// share folder under /run/user/1000/gvfs, another user's disk and a tmpfs in /mnt.
inline AIChangeArea volumeArea(const HomeFixture &fixture)
{
    const QByteArray table =
        "22 1 8:2 / / rw - ext4 /dev/root rw\n"
        "29 22 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "30 29 0:41 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "31 22 8:17 / /media/tester/Disk rw - ext4 /dev/sdb1 rw\n"
        "32 22 8:33 / /media/other/Disk rw - ext4 /dev/sdc1 rw\n"
        "33 22 0:50 / /mnt/ram rw - tmpfs tmpfs rw\n";
    return {fixture.real, MountTable(parseMountInfo(table), QStringLiteral("tester"), QStringLiteral("/run/user/1000"))};
}
