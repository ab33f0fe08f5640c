/*
 * Ties one WatchService subscription to an object's lifetime: watch() subscribes and passes the id
 * to the private constructor, and the destructor unsubscribes with it.
 */
#include "core/FolderWatcher.h"

std::unique_ptr<FolderWatcher> FolderWatcher::watch(const QString &path, std::function<void()> handler,
                                                    WatchService *service)
{
    if (!handler)
        return nullptr;
    WatchService &target = service ? *service : WatchService::shared();
    const auto id = target.subscribe(path, [handler = std::move(handler)](WatchService::Events) { handler(); });
    if (!id)
        return nullptr;
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(&target, *id));
}

FolderWatcher::FolderWatcher(WatchService *service, WatchService::SubscriptionId id)
    : m_service(service)
    , m_id(id)
{
}

FolderWatcher::~FolderWatcher()
{
    // The QPointer is null once the service has been destroyed, and no subscription is left to
    // end.
    if (m_service)
        m_service->unsubscribe(m_id);
}
