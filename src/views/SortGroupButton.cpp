/*
 * Shows a tool button whose menu is refilled from the pane's state at each opening and whose icon
 * and tooltip follow that state. The constructor and the state's two change signals all run
 * update(), the one place that decides the look; the menu's entries are left to the moment it
 * opens.
 */
#include "views/SortGroupButton.h"

#include "browser/BrowserState.h"
#include "platform/IconTheme.h"
#include "views/ContextMenu.h"
#include "shell/SortGroupItems.h"
#include "widgets/PlainToolTip.h"

#include <QMenu>
#include <QPointer>

SortGroupButton::SortGroupButton(BrowserState &state, QWidget *parent)
    : QToolButton(parent)
    , m_state(state)
{
    setText(QStringLiteral("Sort and Group"));
    setAccessibleName(QStringLiteral("Sort and Group"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sortGroupMenu"));
    setMenu(menu);
    // A guarded pointer, so the entries are given null rather than a dangling pane once the state
    // is gone.
    const QPointer<BrowserState> pane(&state);
    connect(menu, &QMenu::aboutToShow, this, [menu, pane] {
        // Without this, each opening would add another set of entries below the last.
        menu->clear();
        ContextMenu::fill(*menu, SortGroupItems::entries([pane] { return pane.data(); }));
    });
    connect(&state, &BrowserState::sortOrderChanged, this, &SortGroupButton::update);
    connect(&state, &BrowserState::groupByChanged, this, &SortGroupButton::update);
    // No signal has fired yet, so the first icon and tooltip are set here.
    update();
}

void SortGroupButton::update()
{
    const bool grouped = m_state.groupBy() != GroupKey::none;
    setIcon(grouped ? IconTheme::icon({QStringLiteral("view-group"), QStringLiteral("view-list-details"),
                                       QStringLiteral("view-grid-symbolic")})
                    : IconTheme::icon({QStringLiteral("view-sort-ascending-symbolic"), QStringLiteral("view-sort-ascending"),
                                       QStringLiteral("view-sort")}));
    setToolTip(plainToolTip(SortGroupItems::helpText(m_state)));
}
