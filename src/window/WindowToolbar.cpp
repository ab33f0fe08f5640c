#include "window/WindowToolbar.h"

#include "browser/BrowserState.h"
#include "platform/IconTheme.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersButton.h"
#include "window/PaneModel.h"
#include "window/BrowserTab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton *navigationButton(const QString &tip, const QStringList &icon)
{
    auto *button = new QToolButton;
    button->setIcon(IconTheme::icon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

WindowToolbar::WindowToolbar(BrowserTab &tab, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
{
    BrowserState &state = tab.state();
    m_back = navigationButton(QStringLiteral("Back"), {QStringLiteral("go-previous"), QStringLiteral("go-previous-symbolic")});
    m_forward = navigationButton(QStringLiteral("Forward"), {QStringLiteral("go-next"), QStringLiteral("go-next-symbolic")});
    m_up = navigationButton(QStringLiteral("Enclosing Folder"), {QStringLiteral("go-up"), QStringLiteral("go-up-symbolic")});
    m_transfers = new TransfersButton(state, TransferManager::shared());
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Filter, search or ask anything"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(220);
    m_search->setMaximumWidth(360);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_up);
    row->addStretch(1);
    row->addWidget(m_transfers);
    row->addSpacing(6);
    row->addWidget(m_search);

    connect(m_back, &QToolButton::clicked, &state, &BrowserState::goBack);
    connect(m_forward, &QToolButton::clicked, &state, &BrowserState::goForward);
    connect(m_up, &QToolButton::clicked, &state, &BrowserState::goUp);
    connect(m_search, &QLineEdit::textEdited, &state, &BrowserState::setFilter);
    connect(&state, &BrowserState::filterChanged, this, [this, &state] {
        if (m_search->text() != state.filter())
            m_search->setText(state.filter());
    });
    // Transfers queued from the second pane open this window's panel too.
    connect(&tab.panes(), &PaneModel::otherChanged, this, [this] { m_transfers->followPane(m_tab.panes().other()); });
    m_transfers->followPane(tab.panes().other());
    for (auto changed : {&BrowserState::backChanged, &BrowserState::forwardChanged, &BrowserState::locationChanged})
        connect(&state, changed, this, &WindowToolbar::updateButtons);
    updateButtons();
}

void WindowToolbar::updateButtons()
{
    const BrowserState &state = m_tab.state();
    m_back->setEnabled(!state.back().isEmpty());
    m_forward->setEnabled(!state.forward().isEmpty());
    m_up->setEnabled(state.location().isFolder() && state.location().folderPath() != QLatin1String("/"));
}
