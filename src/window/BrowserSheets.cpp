#include "window/BrowserSheets.h"

#include "window/BrowserTab.h"

BrowserSheets::BrowserSheets(BrowserTab &tab)
    : QObject(&tab)
    , m_tab(tab)
{
}
