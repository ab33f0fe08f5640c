#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "platform/WatchService.h"

// Tells its owner that something changed in one folder, so that the owner lists it again.
// It carries no detail of the change; owners debounce (a burst of events may come as
// several calls) and reload the whole folder.
//
// Bound to the folder, not to its path: after the folder is renamed or moved, events of
// the same folder keep calling the handler, and its deletion calls it once more.
// Created, called and destroyed on the main thread. Destroying it stops the calls at once.
class FolderWatcher
{
public:
    // Nothing when the folder cannot be watched (missing, not a folder, not readable):
    // the owner then shows its listing without live updates. `service` is for tests;
    // the process-wide one by default.
    static std::unique_ptr<FolderWatcher> watch(const QString &path, std::function<void()> handler,
                                                WatchService *service = nullptr);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

private:
    FolderWatcher(WatchService *service, WatchService::SubscriptionId id);

    QPointer<WatchService> m_service;
    WatchService::SubscriptionId m_id;
};
