// velto_search: the file search alone as a command-line program, linked with only the
// libraries the search needs, so a whole-process timing measures the search and not the
// loading of every library velto_cli's other commands use.
//   velto_search ROOT QUERY [LIMIT]   every hit, one path a line, as found (as velto_cli search)
#include "core/FileSearch.h"
#include "platform/FileNames.h"

#include <QCoreApplication>

#include <climits>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velto_search ROOT QUERY [LIMIT]\n");
        return 2;
    }
    const int limit = args.size() > 3 ? args[3].toInt() : INT_MAX;
    CancellationFlag flag;
    searchFiles(args[2], {FileNames::fromKernel(argv[1])}, limit, flag, [](const QString &path) {
        const QByteArray bytes = FileNames::toKernel(path);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
    });
    return 0;
}
