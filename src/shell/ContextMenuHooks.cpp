/*
 * Keeps the process's current hooks behind one shared pointer and supplies the system opener and
 * shared cache where a hook is null.
 */
#include "shell/ContextMenuHooks.h"

#include "platform/FileOpener.h"
#include "shell/MenuDataCache.h"

namespace {

std::shared_ptr<ContextMenuHooks> &processHooks()
{
    static auto hooks = std::make_shared<ContextMenuHooks>();
    return hooks;
}

} // namespace

FileOpener &ContextMenuHooks::fileOpener() const
{
    return opener ? *opener : FileOpener::system();
}

MenuDataCache &ContextMenuHooks::dataCache() const
{
    return cache ? *cache : MenuDataCache::shared();
}

std::shared_ptr<ContextMenuHooks> ContextMenuHooks::shared()
{
    return processHooks();
}

void ContextMenuHooks::install(const std::function<void(ContextMenuHooks &)> &change)
{
    // Menus already built keep the hooks they were made with.
    auto next = std::make_shared<ContextMenuHooks>(*processHooks());
    // Works on the copy before it is published: fields it leaves alone carry over, and shared()
    // returns the old hooks meanwhile.
    change(*next);
    processHooks() = next;
}
