/*
 * Shows suggestions under a text field while the field keeps the keyboard. Events of the field,
 * its host and the list's viewport arrive in eventFilter, which opens, closes, moves the highlight
 * or chooses. setWanted switches the row source on or off, and fill copies the source's rows into
 * list items in the same order, so an item's index is also its row's index. The highlight is
 * stored as a row's identity and turned into an index when needed, because rows may shift in a
 * rebuild.
 */
#include "search/SearchSuggestionList.h"

#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "browser/BrowserState.h"
#include "platform/IconTheme.h"
#include "search/SearchSuggestions.h"
#include "widgets/PlainToolTip.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The theme's icons for the rows' symbols, each with the names that stand in for it, best
// first; the sparkles are Velto's own.
QIcon suggestionSymbolIcon(const QString &symbol, const QColor &color)
{
    if (symbol == QLatin1String("velto-sparkles"))
        return symbolIcon(symbol, 16, color);
    static const QHash<QString, QStringList> standIns{
        {"document-open-recent", {"appointment-soon", "document-revert"}},
        {"drive-harddisk", {"drive-harddisk-system"}},
        {"drive-removable-media", {"drive-harddisk-usb", "drive-harddisk"}},
        {"edit-find", {"system-search"}},
        {"system-search", {"edit-find"}},
        {"text-x-generic", {"application-octet-stream"}},
    };
    return IconTheme::icon(QStringList{symbol} + standIns.value(symbol));
}

} // namespace

SearchSuggestionList::SearchSuggestionList(BrowserState &state, QLineEdit &field, QWidget &host,
                                           Insights::VolumeCache &cache, MountWatcher *mounts)
    : QFrame(&host)
    , m_state(&state)
    , m_field(field)
    , m_host(host)
{
    registerAssistantGlyphs();
    setObjectName(QStringLiteral("searchSuggestions"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Neither the frame nor the list accepts focus: FocusOut on the field closes the list, so a
    // press that took the keyboard would hide it under the pointer.
    setFocusPolicy(Qt::NoFocus);
    m_suggestions = new SearchSuggestions(state, cache, mounts, nullptr, this);
    m_list = new QListWidget;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // place() relies on equal heights: it multiplies the height of row 0 by the number of rows.
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(16, 16));
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 3px 4px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    hide();

    connect(m_suggestions, &SearchSuggestions::rowsChanged, this, &SearchSuggestionList::fill);
    // textEdited reports the user's edits, not text set by the program, so the clear() done on
    // Escape does not open the list again.
    connect(&field, &QLineEdit::textEdited, this, [this] {
        if (m_field.hasFocus())
            setWanted(true);
    });
    // Return without a highlighted row is the field's own: the list has had its say.
    connect(&field, &QLineEdit::returnPressed, this, [this] { setWanted(false); });
    field.installEventFilter(this);
    host.installEventFilter(this);
    // Chosen on the press: a click may move the keyboard away from the field, which ends the list.
    m_list->viewport()->installEventFilter(this);
}

SearchSuggestionList::~SearchSuggestionList() = default;

// Searches the current rows for the stored identity, so the index is right even after a rebuild
// moved the row; a row that is gone gives -1 as well.
int SearchSuggestionList::highlighted() const
{
    if (m_highlight.isEmpty())
        return -1;
    const QList<SuggestionRow> &rows = m_suggestions->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).identity == m_highlight)
            return i;
    }
    return -1;
}

void SearchSuggestionList::choose(int index)
{
    const QList<SuggestionRow> &rows = m_suggestions->rows();
    if (index < 0 || index >= rows.size() || !m_state)
        return;
    const QString completion = rows.at(index).completion;
    // Closed before the filter changes: the filterChanged that follows then finds the suggestions
    // not shown and rebuilds nothing.
    setWanted(false);
    m_state->setFilter(completion);
    Q_EMIT chosen(completion);
}

void SearchSuggestionList::setWanted(bool wanted)
{
    m_suggestions->setShown(wanted);
    if (!wanted) {
        m_highlight.clear();
        hide();
        return;
    }
    // Needed although rowsChanged also leads here: reopening with the same rows as last time emits
    // no signal, and the list would stay hidden.
    fill();
}

void SearchSuggestionList::fill()
{
    const QList<SuggestionRow> &rows = m_suggestions->rows();
    // With no rows the list hides but stays wanted, so the next rowsChanged that brings rows shows
    // it again.
    if (!m_suggestions->isShown() || rows.isEmpty()) {
        hide();
        return;
    }
    // A few dozen rows at most, replaced as a whole.
    m_list->clear();
    const QColor accent = palette().color(QPalette::Highlight);
    for (const SuggestionRow &row : rows) {
        auto *item = new QListWidgetItem(suggestionSymbolIcon(row.symbol, accent), row.text);
        item->setToolTip(plainToolTip(row.text));
        m_list->addItem(item);
    }
    // Looked up after the items are replaced: a highlighted row that moved from 2 to 0 is selected
    // at 0. If it is gone, its identity is dropped, or the highlight would jump back should the
    // row return later.
    const int current = highlighted();
    if (current < 0)
        m_highlight.clear();
    m_list->setCurrentRow(current, current < 0 ? QItemSelectionModel::Clear : QItemSelectionModel::ClearAndSelect);
    place();
    show();
    raise();
}

void SearchSuggestionList::place()
{
    // The field may be nested deeper than this frame, so its lower edge is mapped into the host's
    // coordinates, 2 pixels below the field.
    const QPoint below = m_field.mapTo(&m_host, QPoint(0, m_field.height() + 2));
    const int rowHeight = std::max(m_list->sizeHintForRow(0), 20);
    const int rows = std::min<int>(m_list->count(), maxRows);
    // At least minWidth, but 4 pixels short of the host on both sides. A 300 wide field in a 1000
    // wide host gives 380; in a 300 wide host the list gets 292. This cap also keeps the upper
    // bound of the clamp below from falling under 4.
    const int width = std::min(std::max(m_field.width(), int(minWidth)), m_host.width() - 8);
    // The last 2 are the layout's top and bottom margins of 1.
    const int height = rows * rowHeight + 2 * frameWidth() + 2;
    // Under the field, kept inside the host: shifted left when the field sits at its edge.
    const int x = std::clamp(below.x(), 4, std::max(4, m_host.width() - width - 4));
    // Cut to the room left below the field, less 4 pixels, but not under one row; rows that do not
    // fit are scrolled to.
    setGeometry(x, below.y(), width, std::min(height, std::max(m_host.height() - below.y() - 4, rowHeight)));
}

void SearchSuggestionList::moveHighlight(int step)
{
    const int count = int(m_suggestions->rows().size());
    if (count == 0)
        return;
    // With nothing highlighted this starts from -1: Down gives row 0, Up gives -2 and stays
    // without a highlight. Up from row 0 gives -1 and clears it; Down on the last row stays there.
    int next = highlighted() + step;
    if (next >= count)
        next = count - 1;
    if (next < 0) {
        m_highlight.clear();
        m_list->setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    m_highlight = m_suggestions->rows().at(next).identity;
    m_list->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(m_list->item(next));
}

bool SearchSuggestionList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_host) {
        if (event->type() == QEvent::Resize && isVisible())
            place();
        return QFrame::eventFilter(watched, event);
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            // Other buttons and presses beside the rows go on to the list widget.
            if (mouse->button() == Qt::LeftButton && index.isValid()) {
                choose(index.row());
                return true;
            }
        }
        return QFrame::eventFilter(watched, event);
    }
    if (watched != &m_field)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Asked for: a click or a shortcut. A window coming forward, or the keyboard passed on
        // when a focused button goes away (which Qt reports as Tab), leaves the content
        // uncovered until something is typed.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
            setWanted(true);
        break;
    }
    case QEvent::FocusOut:
        setWanted(false);
        break;
    case QEvent::MouseButtonPress: // a click into the field that already has the keyboard
        // No FocusIn comes in this case, so this is what reopens a list closed by Escape.
        if (m_field.hasFocus())
            setWanted(true);
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Qt sends ShortcutOverride before it tries shortcuts; accepting it makes the key arrive
        // as a KeyPress instead. The work is done on the KeyPress alone, or it would happen twice.
        const bool override = event->type() == QEvent::ShortcutOverride;
        // One Escape closes the list and clears the filter: the list never takes the key
        // for itself and leaves the filter for a second press.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier
            && (isVisible() || !m_field.text().isEmpty())) {
            if (override) {
                event->accept();
                return true;
            }
            // As in choose(), the list closes first so that clearing the filter does not rebuild
            // the rows. With the list hidden and the field empty, Escape is left to others.
            setWanted(false);
            if (m_state)
                m_state->setFilter(QString());
            m_field.clear();
            return true;
        }
        // Without a list on screen, the arrows and Return belong to the field.
        if (!isVisible())
            break;
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (override) {
                event->accept();
                return true;
            }
            moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Passed on to the field, whose returnPressed closes the list.
            if (highlighted() < 0)
                break;
            if (override) {
                event->accept();
                return true;
            }
            choose(highlighted());
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
