#include "window/PreviewBridge.h"

#include "window/BrowserTab.h"

PreviewBridge::PreviewBridge(BrowserTab &tab)
    : QObject(&tab)
    , m_tab(tab)
{
}
