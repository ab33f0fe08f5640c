#include "window/SecondPane.h"

#include "window/BrowserTab.h"

SecondPane::SecondPane(BrowserTab &tab, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
{
    setMinimumWidth(minimumWidth);
    hide();
}
