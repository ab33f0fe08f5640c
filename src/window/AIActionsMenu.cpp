/*
 * Builds the menu once and afterwards only switches its entries on and off. Entries are sorted
 * into two lists by what they need, a folder or a selection, and updateEnabled works through these
 * lists, so a new entry must join the right one. Choosing an entry acts on the browser state
 * directly or sends a prompt to its agent. The state is held by reference and read at the moment
 * of the click, not when the menu is built.
 */
#include "window/AIActionsMenu.h"

#include "ai/ActionPrompts.h"
#include "shell/Features.h"
#include "shell/KeyBindings.h"
#include "browser/BrowserState.h"
#include "platform/IconTheme.h"

#include <QMenu>

AIActionsMenu::AIActionsMenu(BrowserState &state, QWidget *parent)
    : QToolButton(parent)
    , m_state(state)
{
    setText(QStringLiteral("AI"));
    setIcon(IconTheme::icon({QStringLiteral("starred-symbolic"), QStringLiteral("starred")}));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("AI actions"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for instance in the file view.
    setFocusPolicy(Qt::NoFocus);

    auto *menu = new QMenu(this);
    // The shortcut becomes part of the entry's text, so action() finds these two only by the title
    // with its keys.
    const auto withKeys = [](const QString &title, KeyCommand command) -> QString {
        return title + QStringLiteral(" (") + KeyBindings::shortcutText(command) + QLatin1Char(')');
    };
    m_palette = menu->addAction(withKeys(QStringLiteral("Command Palette\u2026"), KeyCommand::commandPalette), this,
                                [this] { m_state.setShowPalette(true); });
    menu->addAction(withKeys(QStringLiteral("Ask Velto\u2026"), KeyCommand::askVelto), this,
                    [this] { m_state.focusAssistant(); });
    menu->addSeparator();
    // Takes a function, not a text: the prompt is made at the click, after the assistant is shown.
    const auto request = [this, menu](const QString &title, QString (*prompt)()) {
        return menu->addAction(title, this, [this, prompt] {
            m_state.focusAssistant();
            m_state.agent().send(prompt());
        });
    };
    m_folderActions.append(request(QStringLiteral("Organize This Folder"), &ActionPrompts::organizeFolder));
    m_selectionActions.append(request(QStringLiteral("Rename Selection with AI"), &ActionPrompts::renameSelection));
    m_selectionActions.append(request(QStringLiteral("Suggest Tags"), &ActionPrompts::suggestTags));
    // Does not use `request`, since the agent needs the paths selected at the time of the click.
    m_selectionActions.append(menu->addAction(QStringLiteral("Explain Selection"), this, [this] {
        m_state.focusAssistant();
        m_state.agent().explainSelection(m_state.selectedPaths());
    }));
    m_folderActions.append(request(QStringLiteral("Clean Up This Folder"), &ActionPrompts::cleanUpFolder));
    menu->addSeparator();
    m_duplicates = menu->addAction(QStringLiteral("Find Duplicates\u2026"), this, [this] { m_state.setShowDuplicates(true); });
    setMenu(menu);
    // Asks again at each opening, so the menu shows what Features says now even if the state sent
    // no signal.
    connect(menu, &QMenu::aboutToShow, this, &AIActionsMenu::updateEnabled);

    connect(&state, &BrowserState::locationChanged, this, &AIActionsMenu::updateEnabled);
    connect(&state, &BrowserState::hasSelectionChanged, this, &AIActionsMenu::updateEnabled);
    connect(&state, &BrowserState::remoteChanged, this, &AIActionsMenu::updateEnabled);
    // Must come after the entries are made: updateEnabled uses m_palette and m_duplicates without
    // a null check.
    updateEnabled();
}

QAction *AIActionsMenu::action(const QString &title) const
{
    const QList<QAction *> actions = menu()->actions();
    for (QAction *action : actions) {
        // The match is exact, ellipsis included; an unknown title gives null.
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void AIActionsMenu::updateEnabled()
{
    // The pane's own folder and selection lie hidden behind an ssh folder: nothing asks about them.
    const bool local = !m_state.remote();
    // At a local place that is not a folder, the folder entries are off while a selection still
    // enables the others.
    const bool folder = local && m_state.location().isFolder();
    for (QAction *action : std::as_const(m_folderActions))
        action->setEnabled(folder);
    for (QAction *action : std::as_const(m_selectionActions))
        action->setEnabled(local && m_state.hasSelection());
    m_palette->setEnabled(Features::has(CommandFeature::palette));
    m_duplicates->setEnabled(folder && Features::has(CommandFeature::duplicatesSheet));
}
