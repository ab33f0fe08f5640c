#include "core/CloudItems.h"

#include <algorithm>

bool isCloudItem(const QString &)
{
    return false;
}

bool isCloudOnly(const QString &)
{
    return false;
}

bool offersDownloadNow(const QList<FileItem> &items)
{
    return std::any_of(items.begin(), items.end(), [](const FileItem &item) { return item.isCloudOnly; });
}

bool offersRemoveDownload(const QList<FileItem> &items)
{
    return std::any_of(items.begin(), items.end(), [](const FileItem &item) {
        return item.isCloudItem && !item.isCloudOnly && !item.isDirectory;
    });
}

int downloadCloudItems(const QStringList &paths)
{
    // Nothing can be cloud-only here, so no request is made, no activity is recorded and
    // no reload is scheduled.
    return int(std::count_if(paths.begin(), paths.end(), isCloudOnly));
}

int removeCloudDownloads(const QStringList &paths)
{
    return int(std::count_if(paths.begin(), paths.end(),
                             [](const QString &path) { return isCloudItem(path) && !isCloudOnly(path); }));
}
