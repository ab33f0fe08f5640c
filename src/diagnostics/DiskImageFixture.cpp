/*
 * Assembles the image in memory from three parts that are written back to back: the file system
 * bytes, an XML property list carrying the block table in base64, and a binary trailer. mke2fs
 * builds the file system in a temporary folder that is removed on return. The trailer comes last
 * because it records the sizes of the other two parts. The target path is touched only once
 * everything else has succeeded.
 */
#include "diagnostics/DiskImageFixture.h"

#include "platform/ProcessRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Appends the low bytes of the value, highest first, whatever the host's byte order: 512 in 4
// bytes becomes 00 00 02 00.
void putBig(QByteArray &data, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        data.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

std::optional<QString> makeDiskImage(const QString &folder, const QString &volumeName, const QString &image)
{
    const QString mke2fs = findTool(QStringLiteral("mke2fs"));
    if (mke2fs.isEmpty())
        return QStringLiteral("mke2fs is not installed");
    QTemporaryDir work;
    const QString fileSystem = work.filePath(QStringLiteral("fs.img"));
    ProcessRequest make;
    make.program = mke2fs;
    // -F lets mke2fs work on a plain file instead of a block device. The 4M size gives 4194304
    // bytes, so 8192 sectors of 512.
    make.arguments = {"-q", "-F", "-t", "ext2", "-d", folder, "-L", volumeName, fileSystem, "4M"};
    make.timeoutMs = 60'000;
    if (const ProcessResult made = runProcess(make); !made.ok())
        return made.message;
    QFile raw(fileSystem);
    if (!raw.open(QIODevice::ReadOnly))
        return raw.errorString();
    const QByteArray data = raw.readAll();
    const quint64 sectors = quint64(data.size()) / 512;

    // The block table: one raw run over every sector, then the end marker.
    QByteArray mish("mish");
    putBig(mish, 1, 4);
    putBig(mish, 0, 8);
    putBig(mish, sectors, 8);
    putBig(mish, 0, 8);
    putBig(mish, 0, 4);
    putBig(mish, 0, 4);
    mish.append(24, '\0');
    putBig(mish, 0, 4);
    putBig(mish, 0, 4);
    mish.append(128, '\0');
    putBig(mish, 2, 4);
    // With 8192 sectors, the first entry covers sectors 0 to 8191 and the second starts at 8192
    // with a count of zero.
    for (const auto &[type, first, count, offset, length] :
         {std::tuple<quint64, quint64, quint64, quint64, quint64>{1, 0, sectors, 0, quint64(data.size())},
          std::tuple<quint64, quint64, quint64, quint64, quint64>{0xFFFFFFFF, sectors, 0, quint64(data.size()), 0}}) {
        putBig(mish, type, 4);
        putBig(mish, 0, 4);
        putBig(mish, first, 8);
        putBig(mish, count, 8);
        putBig(mish, offset, 8);
        putBig(mish, length, 8);
    }
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<plist version=\"1.0\"><dict><key>resource-fork</key><dict><key>blkx</key><array><dict>"
                             "<key>Attributes</key><string>0x0050</string>"
                             "<key>CFName</key><string>disk image (Apple_HFS : 0)</string>"
                             "<key>Data</key><data>" + mish.toBase64() + "</data>"
                             "<key>ID</key><string>0</string>"
                             "<key>Name</key><string>disk image (Apple_HFS : 0)</string>"
                             "</dict></array></dict></dict></plist>\n";
    // The widths below add up to 512 bytes, the size stored in the third field; changing one
    // shifts all the fields after it.
    QByteArray koly("koly");
    putBig(koly, 4, 4);
    putBig(koly, 512, 4);
    putBig(koly, 1, 4);
    putBig(koly, 0, 8);                   // running data fork offset
    putBig(koly, 0, 8);                   // data fork offset
    putBig(koly, quint64(data.size()), 8);
    putBig(koly, 0, 8);
    putBig(koly, 0, 8);
    putBig(koly, 1, 4);
    putBig(koly, 1, 4);
    koly.append(16, '\0');
    putBig(koly, 0, 4);
    putBig(koly, 0, 4);
    koly.append(128, '\0');
    putBig(koly, quint64(data.size()), 8); // the table follows the data
    putBig(koly, quint64(plist.size()), 8);
    koly.append(120, '\0');
    putBig(koly, 0, 4);
    putBig(koly, 0, 4);
    koly.append(128, '\0');
    putBig(koly, 1, 4);
    putBig(koly, sectors, 8);
    koly.append(12, '\0');

    QFile out(image);
    // NewOnly makes the open fail when the image already exists, so an older one is not
    // overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(data + plist + koly) < 0)
        return out.errorString();
    return std::nullopt;
}
