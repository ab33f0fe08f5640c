#pragma once

#include "browser/BrowserState.h"
#include "platform/Settings.h"

#include <QPromise>
#include <QTemporaryDir>

#include <memory>

// Listings a test finishes by hand, in any order.
struct FakeLister
{
    struct Call
    {
        QString folder;
        bool includeHidden = false;
        std::shared_ptr<QPromise<FolderListing>> promise;
    };
    QList<Call> calls;

    std::function<QFuture<FolderListing>(const QString &, bool)> function()
    {
        return [this](const QString &folder, bool includeHidden) {
            auto promise = std::make_shared<QPromise<FolderListing>>();
            promise->start();
            calls.append({folder, includeHidden, promise});
            return promise->future();
        };
    }
    void finish(int index, const FolderListing &listing)
    {
        calls[index].promise->addResult(listing);
        calls[index].promise->finish();
    }
    void finish(int index, const QList<FileItem> &items) { finish(index, FolderListing{items, {}, 0}); }
    void fail(int index, const QString &error) { finish(index, FolderListing{{}, error, 2}); }
    int pending() const
    {
        int count = 0;
        for (const Call &call : calls)
            count += call.promise->future().isFinished() ? 0 : 1;
        return count;
    }
};

inline FileItem fakeFile(const QString &path, std::optional<qint64> size = 10)
{
    FileItem item;
    item.path = path;
    item.name = path.section(QLatin1Char('/'), -1);
    item.size = size;
    item.kind = QStringLiteral("Document");
    return item;
}

inline FileItem fakeFolder(const QString &path)
{
    FileItem item = fakeFile(path, std::nullopt);
    item.isDirectory = true;
    item.kind = QStringLiteral("Folder");
    return item;
}

inline QStringList itemNames(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names.append(item.name);
    return names;
}

// Private settings and fake seams for one test pane.
struct PaneFixture
{
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("Velto.conf")));
    FakeLister lister;
    std::function<Storage(const QString &)> classify = [](const QString &) {
        return Storage{QStringLiteral("/"), QStringLiteral("This Computer"), Storage::Kind::local, std::nullopt};
    };
    std::optional<qint64> capacity; // free space the fake volume reports

    BrowserServices services(bool fakeListing = true)
    {
        BrowserServices s;
        s.settings = settings.get();
        if (fakeListing)
            s.listFolder = lister.function();
        else
            s.listFolder = [](const QString &folder, bool hidden) { return listFolder(folder, hidden); };
        s.classifyStorage = [this](const QString &path) { return classify(path); };
        s.availableCapacity = [this](const QString &) { return capacity; };
        return s;
    }
};
