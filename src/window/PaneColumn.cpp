/*
 * Builds one pane's column of widgets and keeps its storage bar and active tint in step with the
 * state and pane model. State signals lead to updateStorageBar or to a note box; pane model
 * signals lead to updateActive. Focus changes and mouse presses, watched across the whole
 * application, go through focusMoved into the pane model, whose signal then comes back to the
 * columns and recolours their status bars. The boxes never block: they are opened and delete
 * themselves when closed.
 */
#include "window/PaneColumn.h"

#include "browser/BrowserState.h"
#include "browser/StorageFilterBar.h"
#include "fileops/FileOps.h"
#include "platform/FileOpener.h"
#include "search/AnswerBar.h"
#include "shell/ContextMenuHooks.h"
#include "shell/MenuDataCache.h"
#include "widgets/PlainMessageBox.h"
#include "window/ContentArea.h"
#include "browser/PaneModel.h"
#include "window/StatusBar.h"

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An item no application opened: says why, and offers "Open With…" to pick an application
// from all those installed. Does not wait for the answer.
void offerAfterFailure(const QString &path, const QString &message, QWidget *parent,
                       const std::shared_ptr<const ContextMenuHooks> &hooks)
{
    // On the heap and deleted on close, because open() returns at once and the box outlives this
    // call.
    auto *box = new PlainMessageBox(QMessageBox::Warning, QStringLiteral("Velto"), message, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *openWith = box->addButton(QStringLiteral("Open With\u2026"), QMessageBox::ActionRole);
    // The click handler calls `choose` without testing it; this disabled button is what keeps it
    // from being reached when the hook is absent.
    openWith->setEnabled(bool(hooks->choose));
    box->setDefaultButton(box->addButton(QMessageBox::Ok));
    // The captured `hooks` share ownership, so they stay alive as long as the box can still be
    // clicked.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [hooks, path, openWith](QAbstractButton *button) {
        if (button != openWith)
            return;
        // `names` is built in the order of `apps`, so the index that `choose` returns picks the
        // right application.
        const QList<DesktopApplication> apps = hooks->dataCache().allApplications();
        QStringList names;
        for (const DesktopApplication &app : apps)
            names.append(app.name);
        if (names.isEmpty()) {
            if (hooks->tell)
                hooks->tell(QStringLiteral("No application is installed that could open this item."));
            return;
        }
        const std::optional<int> chosen = hooks->choose(QStringLiteral("Open With"), names);
        // Nothing chosen, or an index outside the list, ends it quietly.
        if (!chosen || *chosen < 0 || *chosen >= apps.size())
            return;
        const std::optional<QString> error = hooks->fileOpener().openWith(apps.at(*chosen).id, {path});
        if (error && hooks->tell)
            hooks->tell(*error);
    });
    box->open();
}

std::function<QWidget *(QWidget *)> &miniPlayerMaker()
{
    // Made on the first call, so a maker can be installed at any point of the start-up.
    static std::function<QWidget *(QWidget *)> make;
    return make;
}

} // namespace

void PaneColumn::setMiniPlayerMaker(std::function<QWidget *(QWidget *)> make)
{
    miniPlayerMaker() = std::move(make);
}

PaneColumn::PaneColumn(BrowserState &state, PaneModel &panes, Role role, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_panes(panes)
    , m_role(role)
{
    m_storageBar = new StorageFilterBar(&state);
    m_content = new ContentArea(state);
    // The search field serves the main pane only, so only its column carries the answer card.
    if (role == Role::main)
        m_answerBar = new AnswerBar(state, m_content);
    // A maker may return null; the empty, hidden placeholder below then stands in, so
    // miniPlayerSlot() is never null once the column is built.
    if (role == Role::main && miniPlayerMaker())
        m_miniPlayer = miniPlayerMaker()(this);
    if (!m_miniPlayer) {
        m_miniPlayer = new QWidget;
        m_miniPlayer->hide();
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    FileOps *ops = state.services().fileOps ? state.services().fileOps : &FileOps::shared();
    m_statusBar = new StatusBar(state, *ops);

    // The widgets made above without a parent become children of the column as they are added
    // here.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_storageBar);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_miniPlayer);
    layout->addWidget(divider);
    layout->addWidget(m_statusBar);

    // One loop serves all four signals because they share one member pointer type; a signal with
    // other parameters would need its own connect.
    for (auto changed : {&BrowserState::locationChanged, &BrowserState::storageGroupsChanged,
                         &BrowserState::remoteChanged, &BrowserState::mailAccountChanged})
        connect(&state, changed, this, &PaneColumn::updateStorageBar);
    connect(&state, &BrowserState::openFailed, this, [this](const QString &path, const QString &message) {
        // The hooks are fetched at each failure, not when the column is built.
        offerAfterFailure(path, message, window(), ContextMenuHooks::shared());
    });
    connect(&state, &BrowserState::refused, this, [this](const QString &message) {
        auto *box = new PlainMessageBox(QMessageBox::Information, QStringLiteral("Velto"), message, QMessageBox::Ok, window());
        box->setObjectName(QStringLiteral("refusedNote"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
    connect(&panes, &PaneModel::otherChanged, this, &PaneColumn::updateActive);
    connect(&panes, &PaneModel::activeOtherChanged, this, &PaneColumn::updateActive);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMoved(now); });
    // Clicks are seen before the views take them, alongside their own handling.
    qApp->installEventFilter(this);
    // The signals only tell of changes, so the first state is applied by hand.
    updateStorageBar();
    updateActive();
}

bool PaneColumn::isActivePane() const
{
    // The model's flag can stay set after the second pane has gone, so the pane's existence is
    // tested first.
    if (!m_panes.other())
        return false;
    return m_role == Role::main ? !m_panes.activeOther() : m_panes.activeOther();
}

void PaneColumn::updateStorageBar()
{
    const bool shown = !m_state.remote() && !m_state.mailAccount() && m_state.location().isResults()
        && !m_state.storageGroups().isEmpty();
    m_storageBar->setVisible(shown);
}

void PaneColumn::updateActive()
{
    m_statusBar->setActive(isActivePane());
}

bool PaneColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Only widgets are cast; other objects, such as the native window, see the same press.
    // Returning false lets the click go on to its target.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
        focusMoved(static_cast<QWidget *>(watched));
    return false;
}

void PaneColumn::focusMoved(QWidget *now)
{
    // Focus in the other column, in another window or nowhere changes nothing, so the last active
    // pane stays active while a dialog is open.
    if (!now || !isAncestorOf(now) || !m_panes.other())
        return;
    // Each column names its own side: main sets false, second sets true. Repeats, such as a click
    // after the focus has moved, are ignored by the setter.
    m_panes.setActiveOther(m_role == Role::second);
}
