/*
 * Builds a row of buttons and a search field and keeps them in step with the pane `main`. A click
 * or an edit calls into BrowserState, and the pane's change signals come back to updateButtons,
 * updateViewPicker or the search field, so changes made elsewhere show here too. The second pane
 * is followed only for its transfers. The constructor makes the widgets, lays them out, connects
 * them and then fills in the first state, because the signals report only later changes.
 */
#include "window/WindowToolbar.h"

#include "browser/BrowserState.h"
#include "platform/IconTheme.h"
#include "shell/KeyBindings.h"
#include "transfers/TransferManager.h"
#include "window/TransfersButton.h"
#include "views/SortGroupButton.h"
#include "widgets/FlatToolButton.h"
#include "window/AIActionsMenu.h"
#include "browser/PaneModel.h"
#include "window/SearchSubmission.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// The toolbar's buttons are reached with Tab.
QToolButton *toolButton(const QString &tip, const QStringList &icon)
{
    return new FlatToolButton(icon, tip, FlatToolButton::Keyboard::tab);
}

QString withKeys(const QString &tip, KeyCommand command)
{
    // The keys are read from the bindings table, so the tip names the shortcut the table gives at
    // the time the button is made.
    return tip + QStringLiteral(" (") + KeyBindings::shortcutText(command) + QLatin1Char(')');
}

// The picker's icons, in the order of the view modes.
const QStringList viewIcons[] = {
    {QStringLiteral("view-list-symbolic"), QStringLiteral("view-list-details")},
    {QStringLiteral("view-list-bullet-symbolic"), QStringLiteral("view-list-tree")},
    {QStringLiteral("view-paged-symbolic"), QStringLiteral("view-file-columns")},
    {QStringLiteral("view-grid-symbolic"), QStringLiteral("view-list-icons")},
};

} // namespace

// Both `main` and `panes` are kept by reference and used by the connections below, so they must
// outlive the toolbar's use of them.
WindowToolbar::WindowToolbar(BrowserState &main, PaneModel &panes, QWidget *parent)
    : QWidget(parent)
    , m_main(main)
    , m_panes(panes)
{
    BrowserState &state = main;
    m_back = toolButton(QStringLiteral("Back"), {QStringLiteral("go-previous"), QStringLiteral("go-previous-symbolic")});
    m_forward = toolButton(QStringLiteral("Forward"), {QStringLiteral("go-next"), QStringLiteral("go-next-symbolic")});
    m_up = toolButton(QStringLiteral("Enclosing Folder"), {QStringLiteral("go-up"), QStringLiteral("go-up-symbolic")});

    m_views = new QButtonGroup(this);
    m_views->setExclusive(true);
    const QString viewTip = QStringLiteral("View as list, tree, columns or icons (") + KeyBindings::shortcutText(KeyCommand::viewAsList)
        + QStringLiteral(" to ") + KeyBindings::shortcutText(KeyCommand::viewAsIcons) + QLatin1Char(')');
    for (const ViewMode mode : ViewModes::allCases) {
        QToolButton *button = toolButton(viewTip, {});
        button->setIcon(viewModeIcon(mode));
        button->setCheckable(true);
        // The buttons of the picker share one tip, so the accessible name is what tells the modes
        // apart for a screen reader.
        button->setAccessibleName(ViewModes::rawValue(mode));
        // The mode's number is the button's id. The click handler turns it back into a ViewMode,
        // and updateViewPicker and viewButton find the button by it.
        m_views->addButton(button, int(mode));
    }
    m_sortGroup = new SortGroupButton(state);
    m_newFolder = toolButton(withKeys(QStringLiteral("New Folder"), KeyCommand::newFolder),
                             {QStringLiteral("folder-new-symbolic"), QStringLiteral("folder-new")});
    m_ai = new AIActionsMenu(state);
    m_transfers = new TransfersButton(state, TransferManager::shared());
    m_dualPane = toolButton(withKeys(QStringLiteral("Dual pane"), KeyCommand::dualPane)
                                + QStringLiteral(". F5 copies and F6 moves the selection to the other pane."),
                            {QStringLiteral("view-dual-symbolic"), QStringLiteral("view-split-left-right")});
    m_dualPane->setCheckable(true);
    m_sidePanel = toolButton(withKeys(QStringLiteral("Info and Assistant panel"), KeyCommand::sidePanel),
                             {QStringLiteral("sidebar-show-right-symbolic"), QStringLiteral("view-right-pane")});
    m_sidePanel->setCheckable(true);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Filter, search or ask anything"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(220);
    m_search->setMaximumWidth(360);

    // The layout belongs to the toolbar, so each addWidget below also makes the toolbar the
    // parent, and so the owner, of a widget created without one.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_up);
    row->addStretch(1);
    for (QAbstractButton *button : m_views->buttons())
        row->addWidget(button);
    row->addWidget(m_sortGroup);
    row->addSpacing(6);
    row->addWidget(m_newFolder);
    row->addWidget(m_ai);
    row->addWidget(m_transfers);
    row->addWidget(m_dualPane);
    row->addWidget(m_sidePanel);
    row->addSpacing(6);
    row->addWidget(m_search);
    // Every button is reached with Tab and pressed with Space (a menu button opens its menu);
    // a click still leaves the keyboard where it was. The search field's clear button is the
    // field's own.
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        // findChildren also goes into nested widgets, hence the test for a direct child. The loop
        // has to follow the layout code, since the buttons have no parent before they are added to
        // the row.
        if (button->parentWidget() == this)
            button->setFocusPolicy(Qt::TabFocus);
    }

    connect(m_back, &QToolButton::clicked, &state, &BrowserState::goBack);
    connect(m_forward, &QToolButton::clicked, &state, &BrowserState::goForward);
    connect(m_up, &QToolButton::clicked, &state, &BrowserState::goUp);
    // idClicked comes from a click and not from setChecked, so updateViewPicker can check a button
    // without setting the mode again.
    connect(m_views, &QButtonGroup::idClicked, &state, [&state](int id) { state.setViewMode(ViewMode(id)); });
    connect(m_newFolder, &QToolButton::clicked, &state, &BrowserState::newFolder);
    connect(m_dualPane, &QToolButton::clicked, this, &WindowToolbar::toggleDualPane);
    connect(m_sidePanel, &QToolButton::clicked, this, &WindowToolbar::toggleSidePanel);

    // textEdited is sent for the person's edits but not for setText, so the update from
    // filterChanged below does not come back as a new filter.
    connect(m_search, &QLineEdit::textEdited, &state, &BrowserState::setFilter);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(m_main, m_search->text()); });
    connect(&state, &BrowserState::filterChanged, this, [this, &state] {
        // While typing, the field already holds the new filter. Setting the same text again would
        // move the cursor to the end in the middle of an edit.
        if (m_search->text() != state.filter())
            m_search->setText(state.filter());
    });
    // Transfers queued from the second pane open this window's panel too.
    connect(&panes, &PaneModel::otherChanged, this, [this] { m_transfers->followPane(m_panes.other()); });
    // otherChanged tells only of later changes; a second pane that is already open is handed over
    // here.
    m_transfers->followPane(panes.other());
    // Restarted by every change of the text: only the last one, 0.3 s later, asks.
    m_liveAnswer = new QTimer(this);
    m_liveAnswer->setSingleShot(true);
    m_liveAnswer->setInterval(liveAnswerDelayMs);
    // The filter is read when the timer fires, so the question is about the text as it stands
    // then. Changes at 0, 0.1 and 0.2 s give a single call at about 0.5 s.
    connect(m_liveAnswer, &QTimer::timeout, this, [this] { m_main.updateLiveAnswer(m_main.filter()); });
    connect(&state, &BrowserState::filterChanged, m_liveAnswer, qOverload<>(&QTimer::start));
    // Started once without a change, so that a filter the pane already holds is asked about too.
    m_liveAnswer->start();

    // The list needs one common type, so a signal added here must have the same signature as the
    // others; one with different parameters does not compile.
    for (auto changed : {&BrowserState::backChanged, &BrowserState::forwardChanged, &BrowserState::locationChanged,
                         &BrowserState::dualPaneChanged, &BrowserState::showSidePanelChanged,
                         &BrowserState::mailAccountChanged, &BrowserState::remoteChanged})
        connect(&state, changed, this, &WindowToolbar::updateButtons);
    connect(&state, &BrowserState::viewModeChanged, this, &WindowToolbar::updateViewPicker);
    updateButtons();
    updateViewPicker();
}

QIcon WindowToolbar::viewModeIcon(ViewMode mode)
{
    // The mode's number is the index into `viewIcons`, so the values must run from 0 to 3 in the
    // order of that table. A new mode needs its row there.
    return IconTheme::icon(viewIcons[int(mode)]);
}

QToolButton *WindowToolbar::viewButton(int index) const
{
    // `index` is the number of a ViewMode. Null when no button has that id.
    return qobject_cast<QToolButton *>(m_views->button(index));
}

void WindowToolbar::toggleDualPane()
{
    BrowserState &state = m_main;
    // The click has already flipped the button's own check mark. The new value is taken from the
    // pane, not from the button, and updateButtons then sets the mark to match.
    state.setDualPane(!state.dualPane());
}

void WindowToolbar::toggleSidePanel()
{
    BrowserState &state = m_main;
    state.setShowSidePanel(!state.showSidePanel());
}

void WindowToolbar::updateButtons()
{
    const BrowserState &state = m_main;
    m_back->setEnabled(state.canGoBack());
    m_forward->setEnabled(!state.forward().isEmpty());
    // A result list has no enclosing folder, and neither does the root: the button is on for
    // "/home" and off for "/".
    m_up->setEnabled(state.location().isFolder() && state.location().folderPath() != QLatin1String("/"));
    // An ssh folder has its own New Folder button; this one would make it in the folder behind.
    m_newFolder->setEnabled(state.location().isFolder() && !state.remote());
    // setChecked does not send clicked, so setting the marks here does not run the toggles again.
    m_dualPane->setChecked(state.dualPane());
    m_sidePanel->setChecked(state.showSidePanel());
}

void WindowToolbar::updateViewPicker()
{
    // The group is exclusive, so checking this button clears the one before. A mode without a
    // button leaves the picker as it is.
    if (QAbstractButton *button = m_views->button(int(m_main.viewMode())))
        button->setChecked(true);
}
