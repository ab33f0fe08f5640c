/*
 * Shows the window's second pane: SecondPane follows PaneModel's other state, and for each new one
 * builds a body with a header, a divider and a column, deleting the body before it. The header
 * works in both directions: its buttons call the BrowserState, and the state's signals refresh the
 * buttons and the location name. Its location menu opens at once with the places last known, while
 * a worker lists them afresh and the answer refills the menu on arrival.
 */
#include "window/SecondPane.h"

#include "browser/BrowserState.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "core/IconCache.h"
#include "core/Volumes.h"
#include "platform/Paths.h"
#include "shell/KeyBindings.h"
#include "widgets/FlatToolButton.h"
#include "widgets/PlainToolTip.h"
#include "window/PaneColumn.h"
#include "browser/PaneModel.h"
#include "window/PreviewBridge.h"
#include "window/WindowToolbar.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

// The location menu's button. The style draws the menu arrow inside the button but leaves it
// out of the size it asks for, so the name was cut ("Doc…nts") with room to spare. In a
// narrow pane the name loses its middle, never its end.
class LocationButton : public FlatToolButton
{
public:
    QSize sizeHint() const override
    {
        QSize size = QToolButton::sizeHint();
        size.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
        return size;
    }
    QSize minimumSizeHint() const override
    {
        QSize size = sizeHint();
        // The least width is everything but the name, plus room for a short sample. With a hint of
        // 120, a name of 80 and a sample of 50 that is 90. A name shorter than the sample keeps
        // its own hint, so the minimum never exceeds the hint.
        const int least = size.width() - fontMetrics().horizontalAdvance(text()) + fontMetrics().horizontalAdvance(QStringLiteral("Abc\u2026xyz"));
        size.setWidth(std::min(size.width(), least));
        return size;
    }
    // The name as drawn at the present width.
    QString shownText() const
    {
        // What the button needs besides its text: icon, margins and menu arrow. With a hint of 120
        // and a name of 80 it is 40, so a button 100 wide leaves 60 for the name.
        const int chrome = sizeHint().width() - fontMetrics().horizontalAdvance(text());
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, width() - chrome));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Only the style option gets the elided name. text() stays whole, and since the size hints
        // are computed from it, the button can grow back.
        option.text = shownText();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

QFrame *paneDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

SecondPaneHeader::SecondPaneHeader(BrowserState &state, PaneModel &panes, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_panes(panes)
{
    setFixedHeight(headerHeight);
    m_back = new FlatToolButton({QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")}, QStringLiteral("Back"));
    m_up = new FlatToolButton({QStringLiteral("go-up-symbolic"), QStringLiteral("go-up")}, QStringLiteral("Enclosing folder"));
    m_location = new LocationButton;
    // Narrow panes shrink the name rather than push the view buttons out.
    m_location->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_location->setPopupMode(QToolButton::InstantPopup);
    m_location->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_location->setIconSize(QSize(15, 15));
    QFont font = m_location->font();
    font.setWeight(QFont::DemiBold);
    m_location->setFont(font);
    m_menu = new QMenu(this);
    m_location->setMenu(m_menu);
    // The home folder's name needs no look-up on the disk.
    const QString home = Paths::homeFolder();
    // Gives the first opening of the menu an entry to show before the listing has answered.
    m_quickLocations = {{home, locationDisplayName(home)}};
    connect(m_menu, &QMenu::aboutToShow, this, &SecondPaneHeader::buildLocationMenu);

    m_views = new QButtonGroup(this);
    m_views->setExclusive(true);
    for (const ViewMode mode : ViewModes::allCases) {
        auto *button = new FlatToolButton;
        button->setIcon(WindowToolbar::viewModeIcon(mode));
        button->setCheckable(true);
        button->setIconSize(QSize(14, 14));
        button->setAccessibleName(ViewModes::rawValue(mode));
        // The mode's integer value is the button's id: idClicked turns it back into a mode, and
        // updateButtons() finds the button by it.
        m_views->addButton(button, int(mode));
    }
    m_close = new FlatToolButton({QStringLiteral("window-close-symbolic"), QStringLiteral("window-close")},
                           QStringLiteral("Close this pane (") + KeyBindings::shortcutText(KeyCommand::dualPane) + QLatin1Char(')'));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(m_back);
    row->addWidget(m_up);
    row->addWidget(m_location);
    row->addStretch(1);
    row->addSpacing(4);
    for (QAbstractButton *button : m_views->buttons())
        row->addWidget(button);
    row->addWidget(m_close);

    connect(m_back, &QToolButton::clicked, &state, &BrowserState::goBack);
    connect(m_up, &QToolButton::clicked, &state, &BrowserState::goUp);
    // idClicked comes from clicks only, so the setChecked() in updateButtons() does not call
    // setViewMode() again.
    connect(m_views, &QButtonGroup::idClicked, &state, [&state](int id) { state.setViewMode(ViewMode(id)); });
    connect(m_close, &QToolButton::clicked, this, &SecondPaneHeader::closeRequested);
    // The four signals share one type, so a single loop can connect them all to the same slot.
    for (auto changed : {&BrowserState::backChanged, &BrowserState::locationChanged, &BrowserState::viewModeChanged,
                         &BrowserState::mailAccountChanged})
        connect(&state, changed, this, &SecondPaneHeader::updateButtons);
    connect(&state, &BrowserState::locationChanged, this, &SecondPaneHeader::updateLocation);
    connect(&IconCache::shared(), &IconCache::iconReady, this, [this](const QString &path) {
        if (m_state.location().folderPath() == path)
            updateLocation();
        // A quick location shown with a placeholder while its icon was being made.
        for (QAction *action : m_menu->actions()) {
            // The path was stored as the action's data by fillLocationMenu(); only the icon is
            // replaced, so an open menu keeps its entries.
            if (action->data().toString() == path)
                action->setIcon(IconCache::shared().icon(path));
        }
    });
    // The active-pane tint is painted by this widget, so a change of the active pane needs a
    // repaint. update() is overloaded, hence qOverload.
    connect(&panes, &PaneModel::activeOtherChanged, this, qOverload<>(&QWidget::update));
    updateButtons();
    updateLocation();
}

QToolButton *SecondPaneHeader::viewButton(int index) const
{
    return qobject_cast<QToolButton *>(m_views->button(index));
}

QMenu *SecondPaneHeader::buildLocationMenu()
{
    // Counted before askQuickLocations(), which uses the number to tell whether an answer belongs
    // to the newest opening. It is thus at least 1 there, which leaves 0 to mean that no listing
    // is running.
    ++m_menuOpenings;
    fillLocationMenu();
    askQuickLocations();
    return m_menu;
}

void SecondPaneHeader::askQuickLocations()
{
    // One listing runs at a time, so a slow disk does not collect a worker for each opening.
    if (m_listing)
        return;
    const int opening = m_listing = m_menuOpenings;
    // The worker gets its own copy of the lister and touches neither this widget nor the model.
    // Display names are read there too, as they may need the disk. Without a lister the list is
    // empty.
    const PaneModel::QuickLocationLister lister = m_panes.quickLocationLister();
    auto listed = QtConcurrent::run(diskQuestionPool(), [lister] {
        QList<QuickLocation> places;
        for (const QString &path : lister ? lister() : QStringList())
            places.append({path, locationDisplayName(path)});
        return places;
    });
    onFutureResult(this, listed, [this, opening](const QList<QuickLocation> &places) {
        // Cleared first, or the repeated call below would return at once. Example: opening 1
        // starts a listing and opening 2 finds it running; when the answer for 1 arrives, 1
        // differs from 2, so it is dropped and a listing for 2 starts.
        m_listing = 0;
        if (opening != m_menuOpenings) {
            askQuickLocations();
            return;
        }
        m_quickLocations = places;
        fillLocationMenu();
    });
}

void SecondPaneHeader::fillLocationMenu()
{
    // Runs on opening and again when the listing answers, so the old entries have to go first or
    // they would appear twice.
    m_menu->clear();
    for (const QuickLocation &place : std::as_const(m_quickLocations)) {
        QAction *action = m_menu->addAction(IconCache::shared().icon(place.path), place.name);
        action->setData(place.path);
        // The folder is captured by value because m_quickLocations can be replaced while the menu
        // is open.
        connect(action, &QAction::triggered, &m_state, [this, folder = place.path] { m_state.goTo(folder); });
    }
}

void SecondPaneHeader::paintEvent(QPaintEvent *)
{
    // With the main pane active nothing is painted. Otherwise the header gets a 10% wash of the
    // highlight colour and a solid strip 2 pixels high along its top.
    if (!m_panes.activeOther())
        return;
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.10);
    painter.fillRect(rect(), tint);
    painter.fillRect(QRect(0, 0, width(), 2), palette().color(QPalette::Highlight));
}

void SecondPaneHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_panes.setActiveOther(true);
    QWidget::mousePressEvent(event);
}

void SecondPaneHeader::updateButtons()
{
    const Location &location = m_state.location();
    m_back->setEnabled(m_state.canGoBack());
    // Only the root folder disables Up; a location that is not a folder leaves it enabled.
    m_up->setEnabled(!(location.isFolder() && location.folderPath() == QLatin1String("/")));
    if (QAbstractButton *button = m_views->button(int(m_state.viewMode())))
        button->setChecked(true);
}

void SecondPaneHeader::updateLocation()
{
    const Location &location = m_state.location();
    if (location.isFolder()) {
        m_location->setIcon(IconCache::shared().icon(location.folderPath(), true));
        m_location->setText(locationDisplayName(location.folderPath()));
        m_location->setToolTip(plainToolTip(location.folderPath()));
    } else {
        // Clears the icon left by the folder shown before.
        m_location->setIcon(QIcon());
        m_location->setText(location.title());
        m_location->setToolTip(plainToolTip(location.title()));
    }
}

SecondPane::SecondPane(BrowserState &main, PaneModel &panes, QWidget *parent)
    : QWidget(parent)
    , m_main(main)
    , m_panes(panes)
{
    setMinimumWidth(minimumWidth);
    // Hidden until a second state exists: the splitter gives a shown child its room (at
    // least the minimum width) even while it is empty.
    hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&panes, &PaneModel::otherChanged, this, &SecondPane::rebuild);
    rebuild();
    // Comes after the connection above, so an otherChanged sent during this call reaches
    // rebuild().
    panes.followDualPane(main);
}

void SecondPane::rebuild()
{
    BrowserState *other = m_panes.other();
    // Nothing to do when the state is the same and the body agrees with it: a state with a body,
    // or neither. This also makes the constructor's call harmless when there is no second state
    // yet.
    if (other == m_shown && (other != nullptr) == (m_body != nullptr))
        return;
    // The old parts go at once: their state is on its way out (deleted later by PaneModel).
    delete m_body;
    m_body = nullptr;
    // The header and the column were children of the body and went with it, so these pointers must
    // not outlive it.
    m_header = nullptr;
    m_column = nullptr;
    m_shown = other;
    if (!other) {
        hide();
        return;
    }
    m_body = new QWidget;
    m_header = new SecondPaneHeader(*other, m_panes);
    m_column = new PaneColumn(*other, m_panes, PaneColumn::Role::second);
    new PreviewBridge(*other, *m_column);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(paneDivider());
    layout->addWidget(m_column, 1);
    // The body is made without a parent; adding it to this layout makes it a child of the pane.
    this->layout()->addWidget(m_body);
    connect(m_header, &SecondPaneHeader::closeRequested, this, [this] { m_main.setDualPane(false); });
    // Selecting in the second pane makes it the active one; clearing its selection does not.
    connect(other, &BrowserState::selectionChanged, m_body, [this, other] {
        // m_body is the connection's context, so deleting the body in rebuild() also ends this
        // connection to the old state.
        if (!other->selection().isEmpty())
            m_panes.setActiveOther(true);
    });
    // Undoes the hide() of the constructor or of an earlier rebuild, once the pane has its
    // content.
    show();
}
