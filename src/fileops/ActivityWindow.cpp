/*
 * Shows the activity log as a list grouped by day, filtered by a scope and a search text, with
 * buttons for undo, showing the log file and clearing. The log's signals drive the list: one new
 * entry on top or a compaction changes just the rows concerned, while other changes go through
 * rebuild(). A hidden window only marks itself stale, and showEvent() starts the log's read and
 * catches up. The model lists at most maxListed entries, but m_matching and m_total count over the
 * whole log. Rows move, so selection and scroll position are carried across changes by entry id.
 */
#include "fileops/ActivityWindow.h"

#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "fileops/ActivityGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "platform/Paths.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainMessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrentRun>


namespace {

// Blocks in the box's own event loop until it closes. True only when the confirm button was the
// one clicked, so any other way out counts as a no; as the default button it also answers to
// Enter.
bool askWithAlert(QWidget *parent, const ActivityConfirmation &question)
{
    PlainMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(question.message);
    box.setInformativeText(question.informativeText);
    QPushButton *confirm = box.addButton(question.confirmButton, QMessageBox::AcceptRole);
    box.addButton(question.cancelButton, QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.exec();
    return box.clickedButton() == confirm;
}

// Opens the folder that holds the path, not the path itself: "/a/b.txt" opens "/a". The folder is
// worked out from the text, so the file need not exist.
void openFolderOf(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QPushButton *linkButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; }"));
    return button;
}

} // namespace

// The first of each pair is the key that setScope() and matches() compare, the second the label. A
// pair's position is also its button's id, and the constructor checks the button at position 0, so
// "all" has to stay first. A new key needs its own branch in matches(), or it lists nothing.
const QList<std::pair<QString, QString>> &ActivityWindow::scopes()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("all"), QStringLiteral("All")},
        {QStringLiteral("changes"), QStringLiteral("Changes")},
        {QStringLiteral("transfers"), QStringLiteral("Transfers")},
        {QStringLiteral("remote"), QStringLiteral("Servers")},
        {QStringLiteral("problems"), QStringLiteral("Problems")},
    };
    return list;
}

// The log is held by reference and has to outlive the window. The widgets, the model and the
// filter timer are created before setUndo() and rebuild() run at the end, since those use them.
ActivityWindow::ActivityWindow(ActivityLog &log, ActivityUndo *undo, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_log(log)
{
    registerActivityGlyphs();
    setWindowTitle(QStringLiteral("Activity"));
    resize(760, 520);
    setMinimumSize(560, 380);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: scope, search, Undo.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(10);
    auto *segments = new QWidget(this);
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_scopeButtons = new QButtonGroup(this);
    m_scopeButtons->setExclusive(true);
    for (qsizetype i = 0; i < scopes().size(); ++i) {
        auto *button = new QToolButton(segments);
        button->setText(scopes().at(i).second);
        button->setObjectName(QStringLiteral("scope-") + scopes().at(i).first);
        button->setCheckable(true);
        button->setChecked(i == 0);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segmentLayout->addWidget(button);
        m_scopeButtons->addButton(button, int(i));
    }
    // Only a click sends idClicked, so the setChecked() call in setScope() does not lead back
    // here.
    connect(m_scopeButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setScope(scopes().at(id).first); });
    header->addWidget(segments);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Search activity"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(260);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One filter pass per pause in typing, not one per keystroke.
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(filterDelayMs);
    connect(m_filterTimer, &QTimer::timeout, this, [this] { setQuery(m_search->text()); });
    // Starting a running timer begins its interval again, so the timeout comes only once the text
    // has been left alone for filterDelayMs.
    connect(m_search, &QLineEdit::textChanged, m_filterTimer, qOverload<>(&QTimer::start));
    header->addWidget(m_search, 1);
    header->addStretch(0);

    m_undoButton = new QPushButton(this);
    m_undoButton->setObjectName(QStringLiteral("undo"));
    m_undoButton->setToolTip(QStringLiteral("Undo the most recent change Velto made (Ctrl+Z)"));
    m_undoButton->setIcon(symbolIcon(QStringLiteral("edit-undo"), 14,
                                             palette().color(QPalette::ButtonText)));
    // The state is asked again at the click, as it may have changed since updateUndo() last set
    // the button.
    connect(m_undoButton, &QPushButton::clicked, this, [this] {
        if (m_undo && m_undo->canUndo())
            m_undo->undo();
    });
    header->addWidget(m_undoButton);
    outer->addLayout(header);
    outer->addWidget(divider(this));

    // The list, or the placeholder when nothing matches.
    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are laid out to the list's width; they never scroll sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new ActivityListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ActivityRowDelegate(m_list));
    connect(m_list, &QListView::customContextMenuRequested, this, &ActivityWindow::showContextMenu);
    // Limited to the list's own focus, so Ctrl+C in the search field still copies the text
    // selected there.
    auto *copy = new QShortcut(QKeySequence::Copy, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &ActivityWindow::copySelection);
    m_stack->addWidget(m_list);

    auto *empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("emptyState"));
    // The same ground as the list, so switching between them does not flash.
    empty->setBackgroundRole(QPalette::Base);
    // A plain child widget does not paint its own background, so the role set above would have no
    // effect without this.
    empty->setAutoFillBackground(true);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto *emptySymbol = new PlainLabel(empty);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    emptySymbol->setPixmap(symbolIcon(QStringLiteral("document-open-recent"), 40, secondary).pixmap(40, 40));
    emptySymbol->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptySymbol);
    m_emptyTitle = new PlainLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    QFont titleFont = m_emptyTitle->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_emptyTitle->setFont(titleFont);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyTitle);
    m_emptyDescription = new PlainLabel(empty);
    m_emptyDescription->setObjectName(QStringLiteral("emptyDescription"));
    m_emptyDescription->setWordWrap(true);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setMaximumWidth(380);
    QPalette descriptionPalette = m_emptyDescription->palette();
    descriptionPalette.setColor(QPalette::WindowText, secondary);
    m_emptyDescription->setPalette(descriptionPalette);
    emptyLayout->addWidget(m_emptyDescription, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // Has to be added after the list: showCounts() selects the placeholder as page 1.
    m_stack->addWidget(empty);
    outer->addWidget(m_stack, 1);
    outer->addWidget(divider(this));

    // Footer: count, Show Log File, Clear….
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 6, 12, 6);
    m_count = new PlainLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    QFont countFont = m_count->font();
    countFont.setPixelSize(11);
    m_count->setFont(countFont);
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, secondary);
    m_count->setPalette(countPalette);
    footer->addWidget(m_count);
    footer->addStretch(1);
    QPushButton *showLog = linkButton(QStringLiteral("Show Log File"), this);
    showLog->setObjectName(QStringLiteral("showLogFile"));
    connect(showLog, &QPushButton::clicked, this, &ActivityWindow::showLogFile);
    footer->addWidget(showLog);
    m_clear = linkButton(QStringLiteral("Clear…"), this);
    m_clear->setObjectName(QStringLiteral("clear"));
    connect(m_clear, &QPushButton::clicked, this, &ActivityWindow::clearWithConfirmation);
    footer->addWidget(m_clear);
    outer->addLayout(footer);

    // Ctrl+Z is the menu bar's Undo, which the application gives this window too: it
    // undoes the same newest group as the button.

    connect(&m_log, &ActivityLog::entriesInserted, this, &ActivityWindow::entriesInserted);
    connect(&m_log, &ActivityLog::entriesRemoved, this, &ActivityWindow::entriesRemoved);
    setUndo(undo);
    // The window is not visible yet, so this only sets m_stale; the rows are built in the first
    // showEvent().
    rebuild();
}

ActivityWindow::~ActivityWindow() = default;

// Each hook may be left empty: confirm then falls back to a message box, showInVelto and
// showInFolder to opening the containing folder, and exists to existsOnDisk. The hooks are read
// when they are needed, so they can be set after construction.
void ActivityWindow::setHooks(const ActivityWindowHooks &hooks)
{
    m_hooks = hooks;
}

// Replaces the undo object; null leaves a disabled button labelled "Undo". The window does not
// take ownership. On the first call m_undoConnection is still empty, and disconnecting it does
// nothing.
void ActivityWindow::setUndo(ActivityUndo *undo)
{
    disconnect(m_undoConnection);
    m_undo = undo;
    if (undo) {
        m_undoConnection = connect(undo, &ActivityUndo::changed, this, &ActivityWindow::updateUndo);
        // The signal is sent from QObject's destructor, when the ActivityUndo part is already gone
        // and its virtual methods can no longer be called. Queued, the update runs from the event
        // loop after the destruction has finished.
        connect(undo, &QObject::destroyed, this, &ActivityWindow::updateUndo, Qt::QueuedConnection);
    }
    updateUndo();
}

// Reached from the filter timer and by direct calls. Stopping the timer first drops a pass still
// waiting, so the list is not filtered a second time for the same text.
void ActivityWindow::setQuery(const QString &query)
{
    m_filterTimer->stop();
    if (query == m_query)
        return;
    m_query = query;
    if (m_search->text() != query) {
        m_search->setText(query);
        // setText() has just sent textChanged, which started the timer again; the rebuild below
        // already covers this query.
        m_filterTimer->stop();
    }
    rebuild();
}

// A key that is not in scopes() leaves the buttons as they are and empties the list, because
// matches() refuses every entry for it.
void ActivityWindow::setScope(const QString &scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    for (qsizetype i = 0; i < scopes().size(); ++i) {
        if (scopes().at(i).first == scope)
            m_scopeButtons->button(int(i))->setChecked(true);
    }
    rebuild();
}

// Gives the entry's id rather than its row, since the id still finds the entry after rows have
// been inserted, removed or rebuilt.
std::optional<QUuid> ActivityWindow::selection() const
{
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return m_model->row(selected.first().row()).entry.id;
}

// An entry has to pass the scope first and then the query. Downloads, mail and workspace entries
// have no scope of their own and show up only under "all". The query is looked for as one piece of
// text, not word by word, ignoring case, in the title, the detail and each path.
bool ActivityWindow::matches(const ActivityEntry &entry) const
{
    const QString &kind = entry.kind;
    if (m_scope == QLatin1String("changes")) {
        if (kind != ActivityKind::change && kind != ActivityKind::undo)
            return false;
    } else if (m_scope == QLatin1String("transfers")) {
        // The prefix takes in both "transfer" and "transfer-failed", so a failed transfer is
        // listed here and under "problems".
        if (!kind.startsWith(QLatin1String("transfer")))
            return false;
    } else if (m_scope == QLatin1String("problems")) {
        if (kind != ActivityKind::error && kind != ActivityKind::transferFailed)
            return false;
    } else if (m_scope == QLatin1String("remote")) {
        if (kind != ActivityKind::remote)
            return false;
    } else if (m_scope != QLatin1String("all")) {
        return false;
    }
    if (m_query.isEmpty())
        return true;
    if (entry.title.contains(m_query, Qt::CaseInsensitive) || entry.detail.contains(m_query, Qt::CaseInsensitive))
        return true;
    for (const QString &path : entry.paths) {
        if (path.contains(m_query, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The caller passes today in, so a whole pass over the list compares against one date even if
// midnight falls in between. A day later than today, possible after the clock was set back, gets
// the long date.
QString ActivityWindow::dayTitle(const QDate &day, const QDate &today)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(day, QLocale::LongFormat);
}

// Walks the log from the newest entry and stops after maxListed matches; entries that do not match
// use up none of that limit. Matches from today at 10:00 and 9:00 and from yesterday at 22:00 give
// two sections, with two entries and one.
QList<ActivitySection> ActivityWindow::sections() const
{
    QList<ActivitySection> result;
    const QDate today = QDate::currentDate();
    // Entries of one day are adjacent in the newest-first list, so each day's title is
    // formatted once per run of entries, not once per entry.
    QDate lastDay;
    int listed = 0;
    for (const ActivityEntry &entry : m_log.entries()) {
        if (listed == maxListed)
            break;
        if (!matches(entry))
            continue;
        ++listed;
        // Days are those of the user's time zone: an entry of 23:30 UTC on 2 January belongs to 3
        // January where the clock is one hour ahead.
        const QDate day = entry.date.toLocalTime().date();
        // lastDay starts as a null date, which an entry without a valid date would equal. The
        // check for an empty result still opens a section then, and last() below needs one.
        if (result.isEmpty() || day != lastDay) {
            const QString title = dayTitle(day, today);
            if (result.isEmpty() || result.last().title != title)
                result.append(ActivitySection{title, {}});
            lastDay = day;
        }
        result.last().entries.append(entry);
    }
    return result;
}

void ActivityWindow::rebuild()
{
    // A hidden window catches up when it is shown again.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Both are taken before setSections() replaces the rows they are read from, and applied
    // afterwards. A selected entry that no longer matches has no row any more, and its selection
    // is dropped.
    const std::optional<QUuid> selected = selection();
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    m_matching = 0;
    // Counted separately from sections(), which stops at maxListed; the footer gives the number of
    // all matches, listed or not.
    for (const ActivityEntry &entry : m_log.entries()) {
        if (matches(entry))
            ++m_matching;
    }
    m_total = m_log.entries().size();
    m_model->setSections(sections());
    if (selected) {
        const int row = m_model->rowOf(*selected);
        if (row >= 0)
            m_list->selectionModel()->select(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    }
    restoreScroll(anchor);
    showCounts();
}

void ActivityWindow::entriesInserted(int first, int count)
{
    // A recorded entry is one row on top; the stored history arriving is a new list.
    if (!isVisible() || m_stale || first != 0 || count != 1) {
        rebuild();
        return;
    }
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    const QDate today = QDate::currentDate();
    // The check above leaves only a count of 1, so this runs once, for index 0. Counting down
    // would put the newest entry on top last, which is the order insertAtTop() needs.
    for (int i = count - 1; i >= 0; --i) {
        const ActivityEntry &entry = m_log.entries().at(i);
        ++m_total;
        if (!matches(entry))
            continue;
        ++m_matching;
        m_model->insertAtTop(entry, dayTitle(entry.date.toLocalTime().date(), today));
    }
    // The same limit that sections() applies. m_matching is left alone, as it also counts matches
    // that are not listed.
    m_model->keepNewest(maxListed);
    restoreScroll(anchor);
    showCounts();
}

// The log has already dropped the entries when this runs, so the rows to remove are those whose id
// it no longer holds. The positions in the signal refer to the log's former list and do not fit
// the rows, which include headers and leave out entries that do not match. As only the oldest
// entries go, no older match has to move up into the list.
void ActivityWindow::entriesRemoved(int first, int count)
{
    if (!isVisible() || m_stale || m_log.entries().isEmpty()) {
        rebuild();
        return;
    }
    Q_UNUSED(first);
    Q_UNUSED(count);
    // Compaction drops the oldest entries: their rows leave, the rest stays as it is.
    QSet<QUuid> kept;
    kept.reserve(m_log.entries().size());
    for (const ActivityEntry &entry : m_log.entries())
        kept.insert(entry.id);
    QSet<QUuid> gone;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const ActivityListModel::Row &shown = m_model->row(row);
        if (!shown.isHeader && !kept.contains(shown.entry.id))
            gone.insert(shown.entry.id);
    }
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    m_model->removeEntries(gone);
    restoreScroll(anchor);
    // Counted anew, because entries that matched but lay beyond maxListed had no row and are
    // missing from gone.
    m_matching = 0;
    for (const ActivityEntry &entry : m_log.entries()) {
        if (matches(entry))
            ++m_matching;
    }
    m_total = m_log.entries().size();
    showCounts();
}

// Remembers the first entry at or below the top edge and its distance from that edge, negative
// when it is partly scrolled out. At the very top there is no anchor, so a new entry comes into
// view instead of being scrolled past. Headers are skipped because they stand for no entry that
// could be found again.
std::optional<ActivityWindow::ScrollAnchor> ActivityWindow::scrollAnchor() const
{
    if (m_list->verticalScrollBar()->value() == 0)
        return std::nullopt;
    for (int row = m_list->indexAt(QPoint(0, 0)).row(); row >= 0 && row < m_model->rowCount(); ++row) {
        if (!m_model->row(row).isHeader)
            return ScrollAnchor{m_model->row(row).entry.id, m_list->visualRect(m_model->index(row)).top()};
    }
    return std::nullopt;
}

// Scrolls by as much as the anchor's row has moved. If its top was at -10 and a row 44 high was
// inserted above, it is now at 34, and the bar advances by 34 - (-10) = 44. When the anchor's row
// is gone the bar stays where it is.
void ActivityWindow::restoreScroll(const std::optional<ScrollAnchor> &anchor)
{
    if (!anchor)
        return;
    const int row = m_model->rowOf(anchor->id);
    if (row < 0)
        return;
    // visualRect lays out the rows first, so the scroll range already counts the new ones.
    const int top = m_list->visualRect(m_model->index(row)).top();
    QScrollBar *bar = m_list->verticalScrollBar();
    bar->setValue(bar->value() + top - anchor->offset);
}

// Picks the page by the number of matches and the placeholder's words by the total: an empty log
// reads differently from a filter that leaves nothing.
void ActivityWindow::showCounts()
{
    if (m_matching > 0) {
        m_stack->setCurrentWidget(m_list);
    } else {
        m_stack->setCurrentIndex(1);
        if (m_total == 0) {
            m_emptyTitle->setText(QStringLiteral("Nothing yet"));
            m_emptyDescription->setText(QStringLiteral(
                "Every copy, move, rename, trash, transfer and undo Velto does shows up here, kept across launches."));
        } else {
            m_emptyTitle->setText(QStringLiteral("No matches"));
            m_emptyDescription->setText(QStringLiteral("Try a different word or filter."));
        }
    }
    const QLocale locale;
    m_count->setText(locale.toString(qint64(m_matching)) + QStringLiteral(" of ") + locale.toString(qint64(m_total))
                     + QStringLiteral(" entries"));
    // Depends on the total and not on the matches, since clearing forgets the whole log whatever
    // the filter shows.
    m_clear->setEnabled(m_total > 0);
}

void ActivityWindow::updateUndo()
{
    m_undoButton->setText(m_undo ? m_undo->undoTitle() : QStringLiteral("Undo"));
    m_undoButton->setEnabled(m_undo && m_undo->canUndo());
}

void ActivityWindow::clearWithConfirmation()
{
    const ActivityConfirmation question{
        QStringLiteral("Clear the activity log?"),
        QStringLiteral("This only forgets the history. It doesn't change any files, and Undo keeps working."),
        QStringLiteral("Clear"),
        QStringLiteral("Cancel"),
    };
    // Nothing is updated here after a yes: the log answers clear() with entriesRemoved, and its
    // empty list then leads to rebuild().
    const bool confirmed = m_hooks.confirm ? m_hooks.confirm(question) : askWithAlert(this, question);
    if (confirmed)
        m_log.clear();
}

void ActivityWindow::showLogFile()
{
    // Asked even when the file does not exist yet (before the first entry, after a clear).
    if (m_hooks.showInFolder)
        m_hooks.showInFolder({m_log.file()});
    else
        openFolderOf(m_log.file());
}

// Copies the title and, if there is one, the detail from the next line on; paths are left to the
// context menu. The id was just read from a row of the same model, so rowOf() finds it. Without a
// selection the clipboard stays as it is.
void ActivityWindow::copySelection()
{
    const std::optional<QUuid> selected = selection();
    if (!selected)
        return;
    const ActivityEntry &entry = m_model->row(m_model->rowOf(*selected)).entry;
    QString text = entry.title;
    if (!entry.detail.isEmpty())
        text += QLatin1Char('\n') + entry.detail;
    QGuiApplication::clipboard()->setText(text);
}

// Returns at once with both show actions disabled, as asking the disk may take long. The check
// runs on a pool thread and fills the shared list of existing paths, which both actions read when
// triggered. Copy Paths needs no check and takes all the entry's paths, existing or not. The
// caller owns the menu.
std::unique_ptr<QMenu> ActivityWindow::contextMenu(const ActivityEntry &entry)
{
    auto menu = std::make_unique<QMenu>(this);
    QAction *showInVelto = menu->addAction(QStringLiteral("Show in Velto"));
    QAction *showInFolder = menu->addAction(QStringLiteral("Show in Folder"));
    QAction *copyPaths = menu->addAction(QStringLiteral("Copy Paths"));
    showInVelto->setEnabled(false);
    showInFolder->setEnabled(false);
    copyPaths->setEnabled(!entry.paths.isEmpty());

    auto existing = std::make_shared<QStringList>();
    // The actions and the check run later, when the row behind the entry reference may have been
    // replaced, so they work on a copy.
    const QStringList paths = entry.paths;
    connect(copyPaths, &QAction::triggered, this, [paths] {
        QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
    });
    connect(showInVelto, &QAction::triggered, this, [this, existing] {
        if (existing->isEmpty())
            return;
        if (m_hooks.showInVelto)
            m_hooks.showInVelto(existing->first());
        else
            openFolderOf(existing->first());
    });
    connect(showInFolder, &QAction::triggered, this, [this, existing] {
        if (existing->isEmpty())
            return;
        if (m_hooks.showInFolder)
            m_hooks.showInFolder(*existing);
        else
            openFolderOf(existing->first());
    });

    if (!paths.isEmpty()) {
        // Copied so that the worker does not reach into the window. A hook given for this is
        // called on a pool thread, not on the main thread.
        const std::function<bool(const QString &)> exists = m_hooks.exists ? m_hooks.exists : existsOnDisk;
        // The result lands on the main thread, and only while the menu still exists.
        auto checked = QtConcurrent::run(diskQuestionPool(), [paths, exists] {
            QStringList found;
            for (const QString &path : paths) {
                if (exists(path))
                    found.append(path);
            }
            return found;
        });
        // The found paths keep their order: if the first of three is missing, Show in Velto goes
        // to the second, and the showInFolder hook gets the second and third. The property is set
        // even when nothing was found, so it tells that the check is over; an entry without paths
        // does not get it.
        onFutureResult(menu.get(), checked, [menu = menu.get(), existing, showInVelto, showInFolder](const QStringList &found) {
            *existing = found;
            showInVelto->setEnabled(!found.isEmpty());
            showInFolder->setEnabled(!found.isEmpty());
            menu->setProperty("pathsChecked", true);
        });
    }
    return menu;
}

// The position is in the viewport's coordinates, which both indexAt() and mapToGlobal() expect
// here. Empty space and day headers open no menu.
void ActivityWindow::showContextMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid() || m_model->row(index.row()).isHeader)
        return;
    std::unique_ptr<QMenu> menu = contextMenu(m_model->row(index.row()).entry);
    // popup() returns while the menu is still open, so the menu must outlive this method. It is
    // released from the pointer and deletes itself on closing; the window, its parent, deletes it
    // if it goes first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(m_list->viewport()->mapToGlobal(position));
}

// The log reads its file on the first call only. The stored entries arrive later through
// entriesInserted(), so the window first shows what is already in memory.
void ActivityWindow::showEvent(QShowEvent *event)
{
    m_log.load();
    QWidget::showEvent(event);
    // Qt marks the widget visible before it sends this event, so rebuild() no longer stops at its
    // check for a hidden window.
    if (m_stale)
        rebuild();
}
