// velto_cli: Velto's core as a command-line program, so bench/run can time it as a whole
// process (start-up, libraries, output and exit included) exactly as it times the peers.
//   velto_cli search ROOT QUERY [LIMIT]   every hit, one path a line, as found
//   velto_cli dupes ROOT                  each duplicate group's paths, a blank line after each group
//   velto_cli list FOLDER                 the listing a pane loads (hidden entries left out); prints "items N"
//   velto_cli size FOLDER                 the folder-size walk; prints "bytes B files F folders D"
//   velto_cli remote-list TARGET FOLDER [TIMES]  one listing of a folder on an ssh host, as the
//                                         remote browser runs it; prints "items N" (with TIMES,
//                                         that many listings and each one's seconds)
//   velto_cli remote-send TARGET DIR ITEM...       the send engine of the transfer queue; prints its note
//   velto_cli remote-download TARGET FROM DEST NAME...  the download engine; prints its note
//   velto_cli convert TARGET ITEM...      Convert To, as the item menu runs it; prints what it made
//   velto_cli compress ITEM...            Compress, as the item menu runs it; prints the archive
//   velto_cli extract ARCHIVE...          Extract Here; prints what it made
//   velto_cli count ROOT QUESTION        a folder-count question answered on this computer,
//                                         searching below ROOT; prints the answer
//   velto_cli compare LEFT RIGHT [contents]
//                                         the compare sheet's comparison (by size and date, or
//                                         by contents); prints each row that is not the same
// velto_core_cli is the same program with only search, dupes, list and size: built with
// VELTO_CLI_CORE_ONLY, it links only the libraries the core's own work needs, so its memory
// and start-up are the core's and not those of the conversions', archives' and ssh libraries.
#include "core/DuplicateScan.h"
#include "core/FileSearch.h"
#include "core/FolderListing.h"
#include "core/FolderStats.h"
#include "platform/FileNames.h"
#ifndef VELTO_CLI_CORE_ONLY
#include "convert/ArchiveActions.h"
#include "convert/ConvertActions.h"
#include "fileops/FileOps.h"
#include "organize/FolderCompare.h"
#include "remote/RemoteListing.h"
#include "remotebrowser/RemoteListingOrder.h"
#include "search/FolderCountAnswer.h"
#include "remote/RemoteShell.h"
#include "transfers/SshDownload.h"
#include "transfers/SshSend.h"
#include "transfers/TransferControl.h"
#include "transfers/TransferMeasure.h"
#endif

#include <QFutureWatcher>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <climits>
#include <cstdio>

namespace {

void printPath(const QString &path)
{
    const QByteArray bytes = FileNames::toKernel(path);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

#ifndef VELTO_CLI_CORE_ONLY
// Runs one undoable action of the file-operation engine to its end; 1 when it failed.
int runAction(QCoreApplication &app, FileOps &ops, const std::function<QFuture<QStringList>()> &start)
{
    QFutureWatcher<QStringList> watcher;
    QObject::connect(&watcher, &QFutureWatcher<QStringList>::finished, &app, &QCoreApplication::quit);
    watcher.setFuture(start());
    if (!watcher.isFinished())
        app.exec();
    const QStringList made = watcher.future().resultCount() > 0 ? watcher.future().result() : QStringList();
    for (const QString &path : made)
        printPath(path);
    if (!ops.lastError().isEmpty() || made.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(ops.lastError()));
        return 1;
    }
    return 0;
}

QStringList pathArguments(char **argv, int argc, int from)
{
    QStringList paths;
    for (int i = from; i < argc; ++i)
        paths.append(QDir::cleanPath(QDir::current().absoluteFilePath(FileNames::fromKernel(argv[i])))); // as a pane gives them
    return paths;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
#ifdef VELTO_CLI_CORE_ONLY
        std::fprintf(stderr, "usage: velto_core_cli search ROOT QUERY [LIMIT] | dupes ROOT | list FOLDER | size FOLDER\n");
#else
        std::fprintf(stderr, "usage: velto_cli search ROOT QUERY [LIMIT] | dupes ROOT | list FOLDER | size FOLDER\n"
                             "       | remote-list TARGET FOLDER | remote-send TARGET DIR ITEM... | remote-download TARGET FROM DEST NAME...\n"
                             "       | convert TARGET ITEM... | compress ITEM... | extract ARCHIVE...\n"
                             "       | compare LEFT RIGHT [contents] | count ROOT QUESTION\n");
#endif
        return 2;
    }
    const QString mode = args[1];
    const QString path = FileNames::fromKernel(argv[2]); // its exact bytes
    CancellationFlag flag;
    if (mode == QLatin1String("search") && args.size() >= 4) {
        const int limit = args.size() > 4 ? args[4].toInt() : INT_MAX;
        searchFiles(args[3], {path}, limit, flag, printPath);
    } else if (mode == QLatin1String("dupes")) {
        for (const DuplicateGroup &group : duplicateScan(path, flag, {})) {
            for (const FileItem &item : group)
                printPath(item.path());
            std::fputc('\n', stdout);
        }
    } else if (mode == QLatin1String("list")) {
        const FolderListing listing = listFolder(path, false).result();
        if (!listing.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(listing.error));
            return 1;
        }
        std::printf("items %lld\n", static_cast<long long>(listing.items.size()));
    } else if (mode == QLatin1String("size")) {
        const FolderStats stats = folderStats(path, flag, LLONG_MAX, 1e9);
        std::printf("bytes %lld files %lld folders %lld\n", stats.bytes, stats.files, stats.folders);
#ifndef VELTO_CLI_CORE_ONLY
    } else if (mode == QLatin1String("count") && args.size() >= 4) {
        const std::optional<QString> answer = Insights::folderCountAnswer(args[3], {}, {path}, flag);
        std::printf("%s\n", qPrintable(answer.value_or(QStringLiteral("(not a count question)"))));
    } else if (mode == QLatin1String("remote-list") && args.size() >= 4) {
        // With TIMES, the same listing again and again, as a browser that goes back to the
        // folder: each one's time on a line "listing N SECONDS".
        const int times = args.size() > 4 ? std::max(1, args[4].toInt()) : 1;
        for (int time = 1; time <= times; ++time) {
            QElapsedTimer clock;
            clock.start();
            const RemoteListingLimits limits;
            const RemoteShell::Output output = RemoteShell::run(args[2], remoteListingScript(),
                                                                {FileNames::fromKernel(argv[3])}, limits.seconds, limits.bytes);
            const bool whole = !output.cut && !output.timedOut;
            const std::optional<RemoteListing> listing =
                whole && output.status != 0 ? std::nullopt : parseRemoteListing(output.out, whole, limits.entries);
            if (!listing) {
                std::fprintf(stderr, "%s\n", qPrintable(sshErrorMessage(output.status, output.err, displayHost(args[2]))));
                return 1;
            }
            // The browser's worker also makes the sort keys and the first order.
            const RemoteListingOrder order(listing->entries);
            const QList<int> sorted = order.sorted(listing->entries, {RemoteSortRule{}});
            if (time == 1)
                std::printf("items %lld\n", static_cast<long long>(sorted.size()));
            if (times > 1)
                std::printf("listing %d %.6f\n", time, double(clock.nsecsElapsed()) / 1e9);
        }
        RemoteShell::closeSharedConnections();
    } else if ((mode == QLatin1String("remote-send") && args.size() >= 5)
               || (mode == QLatin1String("remote-download") && args.size() >= 6)) {
        const bool sending = mode == QLatin1String("remote-send");
        const QString folder = FileNames::fromKernel(argv[3]); // DIR, or FROM
        QStringList rest;
        for (int i = 4; i < argc; ++i)
            rest.append(FileNames::fromKernel(argv[i]));
        TransferControl control;
        const TransferOutcome outcome = sending
            ? sendItems(rest, args[2], folder, countFilesAndBytes(rest).bytes, control)
            : downloadItems(rest.mid(1), folder, args[2], rest.constFirst(), 0, false, control);
        if (outcome.error) {
            std::fprintf(stderr, "%s\n", qPrintable(*outcome.error));
            return 1;
        }
        std::printf("%s\n", qPrintable(outcome.note.value_or(QString())));
    } else if (mode == QLatin1String("convert") && args.size() >= 4) {
        const std::optional<ConvertTarget> target = Converter::targetFromRaw(args[2]);
        if (!target)
            return 2;
        FileOps ops;
        return runAction(app, ops, [&] { return ConvertActions::convert(ops, pathArguments(argv, argc, 3), *target); });
    } else if (mode == QLatin1String("compress")) {
        FileOps ops;
        return runAction(app, ops, [&] { return ArchiveActions::compress(ops, pathArguments(argv, argc, 2)); });
    } else if (mode == QLatin1String("extract")) {
        FileOps ops;
        return runAction(app, ops, [&] { return ArchiveActions::extract(ops, pathArguments(argv, argc, 2)); });
    } else if (mode == QLatin1String("compare") && args.size() >= 4) {
        const bool contents = args.size() > 4 && args[4] == QLatin1String("contents");
        const FolderCompare::Result result = FolderCompare::compare(path, FileNames::fromKernel(argv[3]), contents, true);
        for (const FolderCompare::Row &row : result.rows) {
            if (row.status == FolderCompare::Status::same)
                continue;
            const QByteArray line = FolderCompare::rawValue(row.status).toUtf8() + ' ' + FileNames::toKernel(row.path) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        if (!result.left.complete() || !result.right.complete())
            std::fprintf(stderr, "a side could not be read in full\n");
#endif
    } else {
        return 2;
    }
    return 0;
}
