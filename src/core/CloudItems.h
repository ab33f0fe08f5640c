#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/FileItem.h"

class BrowserState;

// Files kept only in the cloud, their download and the removal of local copies. On Linux
// every sync client (Dropbox, Nextcloud, OneDrive, rclone, gvfs) keeps real files or
// fetches them on open: nothing is ever a cloud placeholder, so these report that there
// is nothing to do. They keep their shape so that menus and views need no special case.
// Main thread.

// Whether `path` is a file that the system syncs with a cloud provider and that it can
// evict. Never on Linux.
bool isCloudItem(const QString &path);
// Whether `path` is a placeholder whose contents are only in the cloud. Never on Linux.
bool isCloudOnly(const QString &path);

// "Download Now" is offered when at least one item is cloud-only.
bool offersDownloadNow(const QList<FileItem> &items);
// "Remove Download" is offered when at least one item is a downloaded cloud file that
// is not a folder.
bool offersRemoveDownload(const QList<FileItem> &items);

// Asks for the cloud-only items among `paths` to be downloaded and returns how many
// were; items that are not cloud-only are ignored. With none nothing is recorded and
// nothing keeps watching, so on Linux this returns 0 and does nothing.
int downloadCloudItems(const QStringList &paths, BrowserState *state);
// Removes the local copies of the downloaded cloud files among `paths` (folders and
// placeholders ignored) and returns how many; 0 on Linux.
int removeCloudDownloads(const QStringList &paths, BrowserState *state);
