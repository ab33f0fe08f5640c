// Copies a tree with Velto's copier: bench_copytree SOURCE SCRATCH RUNS.
// Each run copies into a fresh folder under SCRATCH; only the copy is timed. The last copy
// is compared with the source (names, sizes, contents) after the timed part.
#include "BenchTimer.h"

#include "platform/FileCopier.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

static QByteArray fingerprint(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray digest;
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        lines.append(path.mid(root.size()) + QLatin1Char(' ') + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                     + QString::fromLatin1(digest));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_copytree SOURCE SCRATCH RUNS\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString scratch = QString::fromLocal8Bit(argv[2]);
    const int runs = std::max(1, atoi(argv[3]));
    int round = 0;
    QString last;
    bool failed = false;
    const auto [seconds, cpu] = medianWallAndCpu(runs, [&] {
        last = scratch + QStringLiteral("/velto-copy-") + QString::number(++round);
        const SystemError error = FileCopier::copyItem(source, last);
        if (error.failed()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
            failed = true;
        }
    });
    if (failed || fingerprint(source) != fingerprint(last)) {
        std::fprintf(stderr, "the copy differs from the source\n");
        return 1;
    }
    printSeconds(seconds);
    printCpuSeconds(cpu);
    return 0;
}
