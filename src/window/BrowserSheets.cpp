#include "window/BrowserSheets.h"

#include "browser/BrowserState.h"
#include "window/BrowserTab.h"
#include "window/GoToFolderSheet.h"
#include "window/PaneModel.h"

BrowserSheets::BrowserSheets(BrowserTab &tab)
    : QObject(&tab)
    , m_tab(tab)
{
    watch(&tab.state());
    connect(&tab.panes(), &PaneModel::otherChanged, this, [this] {
        if (m_watchedOther)
            disconnect(m_watchedOther, nullptr, this, nullptr);
        m_watchedOther = m_tab.panes().other();
        if (m_watchedOther)
            watch(m_watchedOther);
    });
}

void BrowserSheets::watch(BrowserState *state)
{
    connect(state, &BrowserState::showGoToChanged, this, [this, state] { updateGoTo(state); });
    updateGoTo(state);
}

void BrowserSheets::updateGoTo(BrowserState *state)
{
    if (!state->showGoTo()) {
        if (m_goTo && m_goToState == state)
            m_goTo->reject();
        return;
    }
    if (m_goTo)
        return; // one sheet at a time; it is modal, so the other pane cannot ask meanwhile
    auto *sheet = new GoToFolderSheet(*state, m_tab.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_goTo = sheet;
    m_goToState = state;
    QPointer<BrowserState> asked(state);
    connect(sheet, &QDialog::finished, this, [asked] {
        if (asked)
            asked->setShowGoTo(false);
    });
    sheet->open();
}
