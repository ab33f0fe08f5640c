#pragma once

#include "core/FileItem.h"

#include <QList>
#include <QString>
#include <QStringList>

// Files kept only in the cloud, their download and the removal of local copies. Linux
// sync clients (Dropbox, Nextcloud, OneDrive, rclone, gvfs) keep real files or fetch
// them on open: nothing is a cloud placeholder, so there is never anything to download
// or evict, and the menu entries that would offer it never show. Any thread.

// Whether `path` is a file that a sync client may evict. Never.
bool isCloudItem(const QString &path);
// Whether `path` is a placeholder whose contents are only in the cloud. Never.
bool isCloudOnly(const QString &path);

// "Download Now" is offered when at least one item is cloud-only.
bool offersDownloadNow(const QList<FileItem> &items);
// "Remove Download" is offered when at least one item is a downloaded cloud file that
// is not a folder.
bool offersRemoveDownload(const QList<FileItem> &items);

// Asks for the cloud-only items among `paths` to be downloaded and returns how many
// were; other items are ignored, nothing is recorded and nothing keeps watching.
int downloadCloudItems(const QStringList &paths);
// Removes the local copies of the downloaded cloud files among `paths` (folders and
// placeholders ignored) and returns how many.
int removeCloudDownloads(const QStringList &paths);
