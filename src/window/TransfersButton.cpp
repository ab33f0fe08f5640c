/*
 * Keeps a toolbar button's icon in step with the transfer queue and hangs the transfers panel
 * below it. The flag showTransfers in BrowserState decides whether the panel is open: clicks,
 * Escape and a followed pane just change the flag, and showOrHidePanel() acts on its change
 * signal. When the popup hides by itself, PopupWatch writes that back to the flag. The popup is
 * built on first use and then kept, and it opens either as a real popup after a click or as a
 * quiet tool window, for which the button's own event filter does the closing.
 */
#include "window/TransfersButton.h"

#include "browser/BrowserState.h"
#include "transfers/TransferManager.h"
#include "window/TransferGlyphs.h"
#include "window/TransferLook.h"
#include "widgets/SymbolIcon.h"
#include "window/TransfersPanel.h"
#include "widgets/PlainToolTip.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Clears the pane's flag when the popup goes away by any means (Escape, a click outside).
class PopupWatch : public QObject
{
public:
    PopupWatch(BrowserState &state, QObject *parent)
        : QObject(parent)
        , m_state(state)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // When showOrHidePanel() does the hiding, the flag is false already and this changes
        // nothing. The event is not consumed, so the hiding goes on.
        if (event->type() == QEvent::Hide)
            m_state.setShowTransfers(false);
        return QObject::eventFilter(watched, event);
    }

private:
    BrowserState &m_state;
};

} // namespace

TransfersButton::TransfersButton(BrowserState &state, TransferManager &manager, QWidget *parent)
    : QToolButton(parent)
    , m_state(state)
    , m_manager(manager)
{
    registerTransferGlyphs();
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(symbolSize, symbolSize));
    m_ring = new QVariantAnimation(this);
    m_ring->setDuration(250);
    m_ring->setEasingCurve(QEasingCurve::Linear);
    m_ring->setStartValue(0.0);
    m_ring->setEndValue(0.0);
    // The check keeps a late animation value from painting a ring over one of the other symbols.
    connect(m_ring, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_symbol == QLatin1String("ring"))
            paintRing(value.toDouble());
    });
    connect(this, &QToolButton::clicked, this, [this] {
        // Stored before the flag changes, because showOrHidePanel() runs on that change and reads
        // it to choose how the panel opens. A click that closes the panel stores false.
        m_openedByClick = !m_state.showTransfers();
        m_state.setShowTransfers(!m_state.showTransfers());
    });
    connect(&m_state, &BrowserState::showTransfersChanged, this, &TransfersButton::showOrHidePanel);
    connect(&m_manager, &TransferManager::uiTickChanged, this, &TransfersButton::refresh);
    connect(&m_manager, &TransferManager::jobsChanged, this, &TransfersButton::refresh);
    connect(&m_manager, &TransferManager::pendingChanged, this, &TransfersButton::refresh);
    refresh();
    // A flag set before this button existed sends no signal any more, so it is looked at once
    // here.
    if (m_state.showTransfers())
        showOrHidePanel();
}

TransfersButton::~TransfersButton()
{
    // The pane's state may be gone already (a tab's members go before its child widgets):
    // the popup's hiding must not reach it.
    delete m_popupWatch;
    // The application object may be gone by now. The popup has no parent, so it is deleted here,
    // and the panel inside it goes with it.
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_popup;
}

bool TransfersButton::eventFilter(QObject *watched, QEvent *event)
{
    // This filter sits on the window and, while the panel is quiet, on the whole application. With
    // no panel on screen, every event passes untouched.
    if (!m_popup || !m_popup->isVisible())
        return false;
    if (watched == window() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placePopup();
        return false;
    }
    // The quiet panel goes away, as the popup would, on a click anywhere else or on Escape.
    if (!watched->isWidgetType())
        return false;
    // An application filter also sees events of objects that are not widgets; the test above is
    // what makes this cast valid.
    auto *widget = static_cast<QWidget *>(watched);
    // A press on the button itself counts as inside. If it closed the panel here, the click that
    // follows would find the flag false and open the panel again.
    const bool inside = widget->window() == m_popup || widget == this;
    const bool outsideClick = event->type() == QEvent::MouseButtonPress && !inside;
    const bool escapeHere = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
                            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && widget->window() == window();
    // Escape is taken before the window's own Escape shortcut can see it, then closes the panel.
    if (escapeHere && event->type() == QEvent::ShortcutOverride) {
        // An accepted override makes Qt send the key as an ordinary KeyPress. That comes through
        // this filter again and closes the panel below.
        event->accept();
        return true;
    }
    const bool escape = escapeHere;
    if (!outsideClick && !escape)
        return false;
    m_state.setShowTransfers(false);
    // Escape stops here, while an outside click still reaches the widget it was meant for.
    return escape;
}

void TransfersButton::followPane(BrowserState *pane)
{
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = pane;
    if (!pane)
        return;
    auto take = [this] {
        if (!m_followed || !m_followed->showTransfers())
            return;
        // The request moves from the followed pane to this button's own. Clearing the first flag
        // may call this lambda again, which then returns at the test above. m_openedByClick is
        // left alone, so the panel opens quietly.
        m_followed->setShowTransfers(false);
        m_state.setShowTransfers(true);
    };
    connect(pane, &BrowserState::showTransfersChanged, this, take);
    // Picks up a request the pane made before it was followed.
    take();
}

QString TransfersButton::symbolName() const
{
    return m_symbol;
}

TransfersPanel *TransfersButton::panel() const
{
    return m_popup && m_popup->isVisible() ? m_panel : nullptr;
}

void TransfersButton::refresh()
{
    const QList<std::shared_ptr<TransferJob>> pending = m_manager.pendingJobs();
    const QList<std::shared_ptr<TransferJob>> &jobs = m_manager.jobs();
    if (!pending.isEmpty()) {
        const double target = m_manager.overallFraction();
        if (m_symbol != QLatin1String("ring")) {
            m_symbol = QStringLiteral("ring");
            // The first ring appears at its value at once, without sweeping up from a value left
            // by earlier jobs.
            m_ring->stop();
            m_ring->setStartValue(target);
            m_ring->setEndValue(target);
            paintRing(target);
        } else if (m_ring->endValue().toDouble() != target) {
            // A new target in mid-animation starts from what is on screen. On the way from 0.2 to
            // 0.4, with 0.3 showing, a target of 0.5 runs from 0.3, so the ring does not jump.
            const double from = m_ring->state() == QAbstractAnimation::Running ? m_ring->currentValue().toDouble()
                                                                                : m_ring->endValue().toDouble();
            m_ring->stop();
            m_ring->setStartValue(from);
            m_ring->setEndValue(target);
            m_ring->start();
        }
        const qsizetype n = pending.size();
        setToolTip(plainToolTip(QStringLiteral("%1 transfer%2 in progress").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"))));
        return;
    }
    // Reached only with nothing pending. One failed job outranks any number of finished ones.
    const bool failed = std::any_of(jobs.cbegin(), jobs.cend(),
                                    [](const auto &job) { return job->phase().which == TransferJob::Phase::failed; });
    const QString symbol = failed            ? QStringLiteral("velto-transfers-failed")
                           : !jobs.isEmpty() ? QStringLiteral("velto-transfers-done")
                                             : QStringLiteral("velto-transfers");
    setToolTip(QStringLiteral("Transfers"));
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    m_ring->stop();
    setIcon(symbolIcon(symbol, symbolSize, palette().color(QPalette::ButtonText)));
}

void TransfersButton::showEvent(QShowEvent *event)
{
    // The call below is queued so that it runs after this show event has been dealt with, since
    // showOrHidePanel() gives up while the button or its window is not visible.
    QToolButton::showEvent(event);
    // A transfer queued before the window appeared opens the panel now.
    if (m_state.showTransfers())
        QMetaObject::invokeMethod(this, &TransfersButton::showOrHidePanel, Qt::QueuedConnection);
}

void TransfersButton::paintRing(double fraction)
{
    setIcon(transferProgressIcon(fraction, symbolSize, palette().color(QPalette::ButtonText),
                                 palette().color(QPalette::Highlight)));
}

void TransfersButton::showOrHidePanel()
{
    if (!m_state.showTransfers()) {
        qApp->removeEventFilter(this);
        if (m_popup)
            m_popup->hide();
        // Reset so that a panel opened next by a transfer does not take the keyboard.
        m_openedByClick = false;
        return;
    }
    if (!m_popup) {
        m_popup = new QFrame(nullptr, Qt::Popup);
        m_popup->setFrameShape(QFrame::StyledPanel);
        // A click on this button while the panel is open only closes the panel.
        m_popup->setAttribute(Qt::WA_NoMouseReplay);
        m_panel = new TransfersPanel(m_manager);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(m_panel);
        m_popupWatch = new PopupWatch(m_state, m_popup);
        m_popup->installEventFilter(m_popupWatch);
    }
    // From here on the popup is hidden, as the setWindowFlags() call below needs: changing the
    // flags of a visible window hides it, and PopupWatch would then clear the flag.
    if (m_popup->isVisible())
        return;
    if (!isVisible() || !window()->isVisible()) {
        // Nothing to hang it on: the flag stays, and the panel opens with the window.
        return;
    }
    // A popup grabs the keyboard: the Delete or Ctrl+V after a paste would go to it.
    const bool quiet = !m_openedByClick;
    m_popup->setWindowFlags(quiet ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus : Qt::Popup);
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    // Qt closes a real popup on an outside click, but not a tool window, so eventFilter() has to
    // watch the whole application for it.
    if (quiet)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    m_popup->adjustSize();
    placePopup();
    // A window just mapped learns its place from the window manager later: the panel follows.
    window()->installEventFilter(this);
    m_popup->show();
}

void TransfersButton::placePopup()
{
    const QSize size = m_popup->sizeHint();
    // Centred under the button with a gap of 2 pixels. For a button 30 wide and a panel 400 wide,
    // x starts at 15 - 200 = -185 from the button's left edge.
    QPoint at = mapToGlobal(QPoint(width() / 2 - size.width() / 2, height() + 2));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the panel within the screen's width. The inner max covers a screen narrower than
        // the panel: std::clamp needs its upper bound not below the lower one, and the panel then
        // starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    }
    m_popup->move(at);
}
