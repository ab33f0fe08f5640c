/*
 * Shows a folder of a server as a toolbar with path crumbs, a sortable list, overlays for
 * connecting and failure, an error banner and a status line. RemoteFolderModel holds the actual
 * state: user actions call into it, and its signals run the refresh methods, which read it again
 * and set the widgets. The selection flows both ways, as names in that model and as rows in the
 * table, with m_syncingSelection stopping the echo. BrowserState supplies the local folder and
 * receives previews, the transfers display and the disconnect; it is checked before use because it
 * may be gone. File choosers come in as hooks.
 */
#include "remote/RemoteBrowserView.h"

#include "browser/BrowserState.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "platform/IconTheme.h"
#include "platform/Paths.h"
#include "remote/RemoteEntriesModel.h"
#include "remote/RemoteFolderModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A path crumb: lists its folder when clicked, takes file drops for it.
class CrumbButton : public QToolButton
{
public:
    // Keeps its own copy of the path but only a reference to the model, which therefore has to
    // outlive the button.
    CrumbButton(const QString &title, const QString &path, RemoteFolderModel &remote)
        : m_path(path)
        , m_remote(remote)
    {
        setText(title);
        setAutoRaise(true);
        setAcceptDrops(true);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(this, &QToolButton::clicked, this, [this] { m_remote.load(m_path, true); });
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Qt delivers a drop only after the drag was accepted on entry, so a drag without URLs,
        // such as plain text, never reaches dropEvent.
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        // Uploads into this crumb's folder, which may be an ancestor of the one being listed.
        m_remote.upload(droppedLocalPaths(event->mimeData()), m_path);
        event->acceptProposedAction();
    }

private:
    QString m_path;
    RemoteFolderModel &m_remote;
};

QWidget *spinner()
{
    auto *bar = new QProgressBar;
    // An empty range puts the bar in its busy state, moving without showing a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 8);
    return bar;
}

// Small, dimmed label for side information: a 10-point font becomes 8.5 points. Plain text is
// forced because QLabel would otherwise render text that looks like HTML.
QLabel *secondary(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace

// Builds all widgets first, then connects the model's signals, because the refresh methods use the
// toolbar, overlay and status widgets without null checks. The model is held by reference and must
// outlive the view.
RemoteBrowserView::RemoteBrowserView(RemoteFolderModel &remote, BrowserState &state, RemoteViewHooks hooks,
                                     QWidget *parent)
    : QWidget(parent)
    , m_remote(remote)
    , m_state(&state)
    , m_hooks(std::move(hooks))
{
    auto *toolbar = new QWidget;
    auto *toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(10, 0, 10, 0);
    toolbarRow->setSpacing(6);
    toolbar->setFixedHeight(34);
    buildToolbar(toolbarRow);

    m_entries = new RemoteEntriesModel(remote, this);
    m_table = new QTreeView;
    // The model has to be set before the header and selection calls below: without it the header
    // has no sections to size, and setModel() replaces the selection model that gets connected.
    m_table->setModel(m_entries);
    m_table->setRootIsDecorated(false);
    m_table->setItemsExpandable(false);
    m_table->setUniformRowHeights(true);
    m_table->setAlternatingRowColors(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    // Enabling sorting already sorts by whatever column the header shows, so the starting order is
    // set explicitly afterwards.
    m_table->sortByColumn(RemoteEntriesModel::name, Qt::AscendingOrder);
    m_table->setDragEnabled(false);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(false);
    // The list takes drops but starts no drags; downloads go through the toolbar and the context
    // menu instead.
    m_table->setDragDropMode(QAbstractItemView::DropOnly);
    m_table->setIconSize(QSize(18, 18));
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->header()->setStretchLastSection(false);
    m_table->header()->setSectionResizeMode(RemoteEntriesModel::name, QHeaderView::Stretch);
    m_table->header()->resizeSection(RemoteEntriesModel::modified, 160);
    m_table->header()->resizeSection(RemoteEntriesModel::size, 80);
    m_table->header()->resizeSection(RemoteEntriesModel::kind, 110);
    m_table->header()->setMinimumSectionSize(60);
    // Lets eventFilter see the table's keys before QTreeView acts on them.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    connect(m_table, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // Opens the row that was hit, whatever else is selected.
        if (index.isValid())
            openSelection({m_entries->entryAt(index.row()).name});
    });
    connect(m_table, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_table->indexAt(at);
        // A click below the last row has no valid index and becomes row -1, for which clickedNames
        // returns no names and contextMenu builds the menu of the folder.
        QMenu *menu = contextMenu(clickedNames(index.isValid() ? index.row() : -1));
        // popup() returns at once, so the menu has to delete itself when closed; as a child of the
        // view it would otherwise pile up until the view goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    // Selecting in the table writes to the model; the connections to pushSelectionToView below do
    // the reverse.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RemoteBrowserView::pullSelectionFromView);
    // A change of sort or a new listing moves rows: the view's selection follows the names.
    connect(m_entries, &QAbstractItemModel::modelReset, this, &RemoteBrowserView::pushSelectionToView);
    // Rows that come back, for instance when a filter is relaxed, get their highlight again, since
    // their names were kept in the model's selection.
    connect(m_entries, &QAbstractItemModel::rowsInserted, this, &RemoteBrowserView::pushSelectionToView);

    // Over the table: the connecting indicator, and the panel of a listing that failed.
    m_connecting = new QWidget;
    auto *connectingRow = new QHBoxLayout(m_connecting);
    connectingRow->addStretch();
    connectingRow->addWidget(spinner());
    m_connectingLabel = new QLabel;
    m_connectingLabel->setTextFormat(Qt::PlainText);
    connectingRow->addWidget(m_connectingLabel);
    connectingRow->addStretch();
    // The indicator lies over the table, so mouse events are let through to the rows beneath.
    m_connecting->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_failedPanel = new QFrame;
    // Without a filled background the table would show through the panel. The Base role gives it
    // the colour of the list.
    m_failedPanel->setAutoFillBackground(true);
    m_failedPanel->setBackgroundRole(QPalette::Base);
    auto *failedColumn = new QVBoxLayout(m_failedPanel);
    failedColumn->addStretch();
    auto *failedIcon = new QLabel;
    failedIcon->setPixmap(IconTheme::icon({QStringLiteral("network-server"), QStringLiteral("network-server-symbolic")})
                              .pixmap(48, 48));
    failedIcon->setAlignment(Qt::AlignHCenter);
    failedColumn->addWidget(failedIcon);
    m_failedTitle = new QLabel;
    m_failedTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = m_failedTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_failedTitle->setFont(titleFont);
    m_failedTitle->setAlignment(Qt::AlignHCenter);
    failedColumn->addWidget(m_failedTitle);
    m_failedText = new QLabel;
    // The error text may hold anything the connection reported, so it is shown literally and never
    // read as HTML.
    m_failedText->setTextFormat(Qt::PlainText);
    m_failedText->setWordWrap(true);
    m_failedText->setAlignment(Qt::AlignHCenter);
    m_failedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failedText->setForegroundRole(QPalette::PlaceholderText);
    failedColumn->addWidget(m_failedText);
    auto *tryAgain = new QPushButton(QStringLiteral("Try Again"));
    connect(tryAgain, &QPushButton::clicked, this, &RemoteBrowserView::reload);
    auto *tryRow = new QHBoxLayout;
    tryRow->addStretch();
    tryRow->addWidget(tryAgain);
    tryRow->addStretch();
    failedColumn->addLayout(tryRow);
    failedColumn->addStretch();

    auto *content = new QWidget;
    auto *stack = new QGridLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    // All three share one grid cell, and widgets added later lie above earlier ones. The failure
    // panel therefore covers the table and the connecting indicator, while the indicator is only
    // centred over the table.
    stack->addWidget(m_table, 0, 0);
    stack->addWidget(m_connecting, 0, 0, Qt::AlignCenter);
    stack->addWidget(m_failedPanel, 0, 0);

    // The banner of an error that arrived while entries are listed.
    m_banner = new QFrame;
    // A plain frame paints no background of its own, so the tinted Window colour set below shows
    // only with this on.
    m_banner->setAutoFillBackground(true);
    QPalette bannerPalette = m_banner->palette();
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.12f);
    bannerPalette.setColor(QPalette::Window, orange);
    m_banner->setPalette(bannerPalette);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(10, 6, 10, 6);
    auto *warning = new QLabel;
    warning->setPixmap(IconTheme::icon({QStringLiteral("dialog-warning"), QStringLiteral("dialog-warning-symbolic")})
                           .pixmap(16, 16));
    bannerRow->addWidget(warning);
    m_bannerText = new QLabel;
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the banner at two lines of text: with a line spacing of 17 pixels, 17 * 2 + 2 = 36. A
    // long error can't push the list out of the window.
    m_bannerText->setMaximumHeight(m_bannerText->fontMetrics().lineSpacing() * 2 + 2);
    bannerRow->addWidget(m_bannerText, 1);
    auto *dismiss = new QToolButton;
    dismiss->setAutoRaise(true);
    dismiss->setIcon(IconTheme::icon({QStringLiteral("window-close-symbolic"), QStringLiteral("window-close")}));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    connect(dismiss, &QToolButton::clicked, this, &RemoteBrowserView::dismissError);
    bannerRow->addWidget(dismiss);

    // The status line.
    auto *statusBar = new QWidget;
    statusBar->setFixedHeight(26);
    auto *statusRow = new QHBoxLayout(statusBar);
    statusRow->setContentsMargins(10, 0, 10, 0);
    statusRow->setSpacing(6);
    auto *lock = new QLabel;
    lock->setPixmap(IconTheme::icon({QStringLiteral("changes-prevent-symbolic"), QStringLiteral("system-lock-screen")})
                        .pixmap(10, 10));
    statusRow->addWidget(lock);
    m_system = secondary();
    statusRow->addWidget(m_system);
    m_spinner = spinner();
    statusRow->addWidget(m_spinner);
    m_statusLine = secondary();
    statusRow->addWidget(m_statusLine);
    statusRow->addStretch();
    m_count = secondary();
    statusRow->addWidget(m_count);

    auto *line = [] {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        return divider;
    }();
    auto *lowerLine = new QFrame;
    lowerLine->setFrameShape(QFrame::HLine);
    lowerLine->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(line);
    // Only the content stretches; the other parts keep the height they ask for.
    layout->addWidget(content, 1);
    layout->addWidget(m_banner);
    layout->addWidget(lowerLine);
    layout->addWidget(statusBar);

    // The braces need one common type, so this works only for signals with the same signature; a
    // signal with parameters has to be connected on its own. Each change refreshes all three areas
    // because their states overlap: an error, for example, affects overlays while loading affects
    // both overlays and status.
    for (auto changed : {&RemoteFolderModel::listingChanged, &RemoteFolderModel::loadingChanged,
                         &RemoteFolderModel::errorChanged, &RemoteFolderModel::statusChanged,
                         &RemoteFolderModel::selectionChanged, &RemoteFolderModel::filterChanged,
                         &RemoteFolderModel::showHiddenChanged}) {
        connect(&remote, changed, this, [this] {
            refreshToolbar();
            refreshOverlays();
            refreshStatus();
        });
    }
    // Kept out of the loop above because it rebuilds the buttons, which is needless when only the
    // filter or selection changed.
    connect(&remote, &RemoteFolderModel::listingChanged, this, &RemoteBrowserView::refreshCrumbs);
    connect(&remote, &RemoteFolderModel::selectionChanged, this, &RemoteBrowserView::pushSelectionToView);
    // The Disconnect tooltip names the local location to return to, so it has to follow that as
    // well.
    connect(&state, &BrowserState::locationChanged, this, &RemoteBrowserView::refreshToolbar);
    // No signal has arrived yet, so the first state is read by hand.
    refreshCrumbs();
    refreshToolbar();
    refreshOverlays();
    refreshStatus();
    // Focus given to the view lands on the table, where eventFilter handles the keys.
    setFocusProxy(m_table);
}

RemoteBrowserView::~RemoteBrowserView() = default;

// Fills the toolbar from left to right. The tooltips also serve as keys: button() finds a button
// by how its tooltip starts, so a changed wording has to be changed in refreshToolbar too.
void RemoteBrowserView::buildToolbar(QHBoxLayout *row)
{
    auto add = [this, row](const QStringList &icons, const QString &tip, const std::function<void()> &action) {
        auto *button = new QToolButton;
        button->setAutoRaise(true);
        button->setIcon(IconTheme::icon(icons));
        button->setToolTip(tip);
        connect(button, &QToolButton::clicked, this, action);
        row->addWidget(button);
        // Recorded so that button() can find it later; the row's widget owns it.
        m_buttons.append(button);
        return button;
    };
    add({QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")}, QStringLiteral("Back"),
        [this] { m_remote.stepBack(); });
    add({QStringLiteral("go-next-symbolic"), QStringLiteral("go-next")}, QStringLiteral("Forward"),
        [this] { m_remote.stepForward(); });
    add({QStringLiteral("go-up-symbolic"), QStringLiteral("go-up")}, QStringLiteral("Enclosing folder"),
        [this] { m_remote.goUp(); });
    row->addSpacing(4);
    auto *server = new QLabel;
    server->setPixmap(IconTheme::icon({QStringLiteral("network-server-symbolic"), QStringLiteral("network-server")})
                          .pixmap(16, 16));
    row->addWidget(server);
    m_hostLabel = new QLabel(m_remote.shownHost());
    m_hostLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_hostLabel->font();
    bold.setBold(true);
    m_hostLabel->setFont(bold);
    row->addWidget(m_hostLabel);

    m_crumbArea = new QScrollArea;
    m_crumbArea->setFrameShape(QFrame::NoFrame);
    m_crumbArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbArea->setWidgetResizable(true);
    m_crumbArea->setFixedHeight(30);
    m_crumbRow = new QWidget;
    m_crumbArea->setWidget(m_crumbRow);
    row->addWidget(m_crumbArea, 1);
    row->addSpacing(6);

    m_filter = new QLineEdit;
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setFixedWidth(140);
    m_filter->setText(m_remote.filter());
    // Connected after the initial setText, so showing the model's filter doesn't send it straight
    // back to the model.
    connect(m_filter, &QLineEdit::textChanged, &m_remote, &RemoteFolderModel::setFilter);
    row->addWidget(m_filter);

    add({QStringLiteral("folder-new-symbolic"), QStringLiteral("folder-new")}, QStringLiteral("New folder on the server"),
        [this] { m_remote.newFolder(); });
    add({QStringLiteral("document-send-symbolic"), QStringLiteral("go-up")},
        QStringLiteral("Upload files here (or drop them on the list)"), [this] { chooseAndUpload(); });
    add({QStringLiteral("document-save-symbolic"), QStringLiteral("go-down")},
        QStringLiteral("Download the selection to Downloads"), [this] { downloadSelection(); });
    add({QStringLiteral("view-refresh-symbolic"), QStringLiteral("view-refresh")}, QStringLiteral("Refresh"),
        [this] { reload(); });
    add({QStringLiteral("window-close-symbolic"), QStringLiteral("process-stop")}, QStringLiteral("Disconnect"),
        [this] { disconnect(); });
}

// Returns the first button whose tooltip starts with the text, or null, which callers have to
// check. A prefix is used because the Disconnect tooltip changes its ending while its start stays
// the same.
QToolButton *RemoteBrowserView::button(const QString &tooltipStart) const
{
    for (QToolButton *candidate : m_buttons) {
        if (candidate->toolTip().startsWith(tooltipStart))
            return candidate;
    }
    return nullptr;
}

QString RemoteBrowserView::disconnectTooltip() const
{
    QString name;
    if (m_state) {
        const Location &location = m_state->location();
        // A results location has no single folder to name, so its title is used instead.
        name = location.isResults() ? location.title() : locationDisplayName(location.folderPath());
    }
    return QStringLiteral("Disconnect and go back to ") + name;
}

// Brings the buttons in line with the model: Back and Forward need history, the enclosing folder
// needs a path other than "/", and Download needs a selection.
void RemoteBrowserView::refreshToolbar()
{
    if (QToolButton *back = button(QStringLiteral("Back")))
        back->setEnabled(!m_remote.back().isEmpty());
    if (QToolButton *forward = button(QStringLiteral("Forward")))
        forward->setEnabled(!m_remote.forward().isEmpty());
    if (QToolButton *up = button(QStringLiteral("Enclosing folder")))
        up->setEnabled(m_remote.path() != QLatin1String("/"));
    if (QToolButton *download = button(QStringLiteral("Download the selection")))
        download->setEnabled(!m_remote.selection().isEmpty());
    if (QToolButton *leave = button(QStringLiteral("Disconnect")))
        leave->setToolTip(disconnectTooltip());
}

// Replaces the whole row instead of editing it. The old one is taken out first because setWidget()
// would delete it at once.
void RemoteBrowserView::refreshCrumbs()
{
    // Later, not now: the click of one of its crumbs may still be on its way out.
    if (QWidget *old = m_crumbArea->takeWidget())
        old->deleteLater();
    m_crumbRow = new QWidget;
    auto *row = new QHBoxLayout(m_crumbRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const QList<std::pair<QString, QString>> crumbs = m_remote.crumbs();
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        // Separators begin before the third crumb: crumbs a, b and c read "a b › c".
        if (i >= 2) {
            auto *chevron = new QLabel(QStringLiteral("›"));
            chevron->setForegroundRole(QPalette::PlaceholderText);
            row->addWidget(chevron);
        }
        auto *crumb = new CrumbButton(FileNames::shown(crumbs.at(i).first), crumbs.at(i).second, m_remote);
        // The last crumb, the folder being listed, keeps the normal text colour; its ancestors are
        // dimmed.
        if (i != crumbs.size() - 1)
            crumb->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(crumb);
    }
    row->addStretch();
    m_crumbArea->setWidget(m_crumbRow);
    m_crumbArea->horizontalScrollBar()->setValue(0);
}

// Searches the current row only, so a replaced row still waiting for deletion adds nothing. The
// chevrons are labels and are left out.
QList<QToolButton *> RemoteBrowserView::crumbButtons() const
{
    return m_crumbRow->findChildren<QToolButton *>();
}

QStringList RemoteBrowserView::crumbTitles() const
{
    QStringList titles;
    for (const QToolButton *crumb : crumbButtons())
        titles.append(crumb->text());
    return titles;
}

// Names the state that refreshOverlays shows. An error is tested before loading, so an empty
// listing with both counts as failed, just as the panel covers the indicator on screen. Once
// entries exist, loading no longer matters and an error only adds the banner.
RemoteBrowserView::Display RemoteBrowserView::display() const
{
    const bool empty = m_remote.all().isEmpty();
    if (empty && m_remote.error())
        return Display::failed;
    if (empty && m_remote.loading())
        return Display::connecting;
    return m_remote.error() ? Display::listedWithBanner : Display::listed;
}

void RemoteBrowserView::refreshOverlays()
{
    // Emptiness is judged by all(), the same test display() uses; it decides whether an error gets
    // the full panel or the banner, so the two never show together.
    const bool empty = m_remote.all().isEmpty();
    m_connectingLabel->setText(QStringLiteral("Connecting to ") + m_remote.shownHost() + QStringLiteral("…"));
    m_connecting->setVisible(m_remote.loading() && empty);
    m_failedTitle->setText(QStringLiteral("Can't open ") + m_remote.shownHost());
    m_failedText->setText(m_remote.error().value_or(QString()));
    m_failedPanel->setVisible(m_remote.error() && empty);
    m_bannerText->setText(m_remote.error().value_or(QString()));
    m_banner->setVisible(m_remote.error() && !empty);
}

// Reads the labels, not the model, so it is as current as the last refreshStatus. With "ssh ·
// Linux" and a status of "Listing" it gives "ssh · Linux — Listing".
QString RemoteBrowserView::statusText() const
{
    QString text = m_system->text();
    if (!m_statusLine->text().isEmpty())
        text += QStringLiteral(" — ") + m_statusLine->text();
    return text;
}

QString RemoteBrowserView::countText() const
{
    return m_count->text();
}

void RemoteBrowserView::refreshStatus()
{
    // Until the model knows the server's system, "connecting" stands in its place.
    m_system->setText(QStringLiteral("ssh · ") + (m_remote.os().isEmpty() ? QStringLiteral("connecting") : m_remote.os()));
    m_statusLine->setText(m_remote.status().value_or(QString()));
    m_statusLine->setVisible(m_remote.status().has_value());
    m_spinner->setVisible(m_remote.status() || m_remote.loading());
    QString count = QString::number(m_remote.visibleEntries().size()) + QStringLiteral(" items");
    // Counts the whole selection, including names that have no row at the moment.
    if (!m_remote.selection().isEmpty())
        count += QStringLiteral(", ") + QString::number(m_remote.selection().size()) + QStringLiteral(" selected");
    m_count->setText(count);
}

// Model to table: turns the selected names into rows. A name without a row is skipped but stays in
// the model's selection.
void RemoteBrowserView::pushSelectionToView()
{
    if (m_syncingSelection)
        return;
    // The select() below fires selectionChanged, which calls pullSelectionFromView; the flag makes
    // that call return at once. It has to be cleared on every way out, or the selection would stop
    // syncing.
    m_syncingSelection = true;
    QItemSelection wanted;
    for (const QString &name : m_remote.selection()) {
        const int row = m_entries->rowOf(name);
        // Spans every column, since the table selects whole rows.
        if (row >= 0)
            wanted.select(m_entries->index(row, 0), m_entries->index(row, RemoteEntriesModel::columnCount_ - 1));
    }
    // ClearAndSelect replaces the old rows in one step; an empty set simply clears the table.
    m_table->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

// Table to model: the new selection is the rows highlighted now plus the earlier names that have
// no row. Without the second part, filtering and then clicking would drop the hidden names.
void RemoteBrowserView::pullSelectionFromView()
{
    if (m_syncingSelection)
        return;
    m_syncingSelection = true;
    QSet<QString> names;
    // Selected names the filter hides stay selected.
    for (const QString &name : m_remote.selection()) {
        if (m_entries->rowOf(name) < 0)
            names.insert(name);
    }
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        names.insert(m_entries->entryAt(index.row()).name);
    // Set while the flag is up, so a selectionChanged from the model doesn't write the rows back
    // into the table in the middle of the user's selecting.
    m_remote.setSelection(names);
    m_syncingSelection = false;
}

// A QSet has no dependable order; sorting gives actions on several names the same order each time.
QStringList RemoteBrowserView::sortedSelection() const
{
    QStringList names(m_remote.selection().cbegin(), m_remote.selection().cend());
    std::sort(names.begin(), names.end());
    return names;
}

// A click on a selected row stands for the whole selection, a click elsewhere for that row alone,
// and a row out of range for nothing. With a and b selected, clicking a gives both, while clicking
// c gives only c.
QStringList RemoteBrowserView::clickedNames(int row) const
{
    if (row < 0 || row >= m_entries->rowCount())
        return {};
    const QString name = m_entries->entryAt(row).name;
    if (m_remote.selection().contains(name))
        return sortedSelection();
    return {name};
}

// --- View actions ------------------------------------------------------------------------------

void RemoteBrowserView::reload()
{
    m_remote.reload();
}

void RemoteBrowserView::openEntry(const RemoteEntry &entry)
{
    // A folder is listed in this view; anything else is handed to the model to open.
    if (entry.isDirectory)
        m_remote.load(m_remote.childPath(entry.name), true);
    else
        m_remote.open(entry.name);
}

void RemoteBrowserView::openSelection(const QSet<QString> &names)
{
    // Acts on exactly one name, so Enter with several rows selected, or with none, does nothing.
    if (names.size() != 1)
        return;
    if (const std::optional<RemoteEntry> entry = m_remote.entry(*names.cbegin()))
        openEntry(*entry);
}

// Fetches a local copy and shows it once it has arrived. The continuation is tied to this view, so
// it doesn't run if the view is gone by then, and the guarded pointer covers a browser state that
// went first.
void RemoteBrowserView::quickLookEntry(const RemoteEntry &entry)
{
    const QPointer<BrowserState> state = m_state;
    m_remote.fetch(entry.name).then(this, [state](const std::optional<QString> &local) {
        if (state && local)
            state->setPreview(*local);
    });
}

// Space toggles the preview: an open one is closed, otherwise the selected file is fetched. False
// means the key wasn't used, and eventFilter then lets the table have it.
bool RemoteBrowserView::handleSpace()
{
    if (m_state && m_state->preview()) {
        m_state->setPreview(std::nullopt);
        return true;
    }
    if (m_remote.selection().isEmpty())
        return false;
    const std::optional<RemoteEntry> entry = m_remote.entry(*m_remote.selection().cbegin());
    if (!entry || entry->isDirectory)
        return false;
    quickLookEntry(*entry);
    return true;
}

void RemoteBrowserView::trashSelection()
{
    m_remote.trash(sortedSelection());
}

// No value for `names` means the current selection, while an empty list means nothing to do. The
// transfers are shown only once a download was actually asked for.
void RemoteBrowserView::downloadItems(const std::optional<QStringList> &names, const QString &folder)
{
    const QStringList chosen = names.value_or(sortedSelection());
    if (chosen.isEmpty())
        return;
    m_remote.download(chosen, folder);
    if (m_state)
        m_state->setShowTransfers(true);
}

void RemoteBrowserView::downloadSelection()
{
    downloadItems(std::nullopt, downloadsFolder());
}

QString RemoteBrowserView::downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Falls back to a Downloads folder in the home folder when the platform reports none.
    return folder.isEmpty() ? Paths::homeFolder() + QStringLiteral("/Downloads") : folder;
}

void RemoteBrowserView::chooseAndUpload()
{
    // Without a hook there is no way to ask, so nothing happens. An empty answer from the chooser
    // likewise ends it before any transfer is shown.
    if (!m_hooks.chooseUploads)
        return;
    const QStringList chosen =
        m_hooks.chooseUploads(QStringLiteral("Upload to ") + m_remote.shownHost() + QLatin1Char(':') + m_remote.path());
    if (chosen.isEmpty())
        return;
    m_remote.upload(chosen);
    if (m_state)
        m_state->setShowTransfers(true);
}

void RemoteBrowserView::chooseDownloadFolder(const QStringList &names)
{
    if (!m_hooks.chooseDownloadFolder)
        return;
    // No folder returned means no download; otherwise this takes the same path as the other
    // download commands.
    if (const std::optional<QString> folder = m_hooks.chooseDownloadFolder(QStringLiteral("Download Here")))
        downloadItems(names, *folder);
}

// Takes the remote out of the browser state, and that is all it does here. The name hides
// QObject::disconnect inside this class, so removing a signal connection needs the qualified name.
void RemoteBrowserView::disconnect()
{
    if (m_state)
        m_state->setRemote(nullptr);
}

void RemoteBrowserView::dismissError()
{
    // Clears the error in the model only; hiding the banner or panel is left to refreshOverlays,
    // which reads it from there.
    m_remote.setError(std::nullopt);
}

// Builds the menu without showing it. The actions capture names and entries by value, because the
// listing or selection may change while the menu is open.
QMenu *RemoteBrowserView::contextMenu(const QStringList &names)
{
    auto *menu = new QMenu(this);
    if (names.isEmpty()) {
        menu->addAction(QStringLiteral("New Folder"), this, [this] { m_remote.newFolder(); });
        menu->addAction(QStringLiteral("Upload Files…"), this, [this] { chooseAndUpload(); });
        menu->addAction(QStringLiteral("Refresh"), this, [this] { reload(); });
        menu->addAction(QStringLiteral("Copy Path"), this, [this] { m_remote.copyPaths({}); });
        return menu;
    }
    // Empty when several names were clicked, and also when the one name is no longer in the
    // listing; Open and Quick Look are then left out.
    const std::optional<RemoteEntry> single = names.size() == 1 ? m_remote.entry(names.constFirst()) : std::nullopt;
    if (single) {
        menu->addAction(QStringLiteral("Open"), this, [this, entry = *single] { openEntry(entry); });
        if (!single->isDirectory)
            menu->addAction(QStringLiteral("Quick Look"), this, [this, entry = *single] { quickLookEntry(entry); });
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Download to Downloads"), this, [this, names] { downloadItems(names, downloadsFolder()); });
    // Offers the folder open on the local side, unless it is the Downloads folder, which the entry
    // above already covers. Paths are standardized first so that two spellings of one folder
    // compare equal.
    if (m_state && m_state->location().isFolder()
        && standardizedPath(m_state->location().folderPath()) != standardizedPath(downloadsFolder())) {
        const QString folder = m_state->location().folderPath();
        menu->addAction(QStringLiteral("Download to “") + locationDisplayName(folder) + QStringLiteral("”"), this,
                        [this, names, folder] { downloadItems(names, folder); });
    }
    menu->addAction(QStringLiteral("Download To…"), this, [this, names] { chooseDownloadFolder(names); });
    menu->addSeparator();
    // constFirst() needs a non-empty list, which the early return above ensures. Renaming is
    // enabled for one name only.
    QAction *rename = menu->addAction(QStringLiteral("Rename…"), this, [this, names] { m_remote.rename(names.constFirst()); });
    rename->setEnabled(names.size() == 1);
    // Only the label depends on the server's system; both wordings lead to the same trash() call.
    menu->addAction(m_remote.os() == QLatin1String("Darwin") ? QStringLiteral("Move to Trash") : QStringLiteral("Delete…"),
                    this, [this, names] { m_remote.trash(names); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy Path"), this, [this, names] { m_remote.copyPaths(names); });
    return menu;
}

// Handles the table's keys ahead of QTreeView. True means the key is used up, false lets the table
// process it, and events not handled here go to the base class.
bool RemoteBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Counts as handled even when nothing was opened, so QTreeView doesn't start its own
            // activation on Enter.
            openSelection(m_remote.selection());
            return true;
        case Qt::Key_Space:
            return handleSpace();
        case Qt::Key_Delete:
            trashSelection();
            return true;
        case Qt::Key_Backspace:
            // Backspace alone is passed on; only together with Ctrl does it act like Delete, so a
            // stray press removes nothing.
            if (key->modifiers() & Qt::ControlModifier) {
                trashSelection();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
