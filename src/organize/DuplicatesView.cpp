/*
 * Shows the duplicates of a folder in a sheet and drives the scan and the trash. The constructor
 * builds the widgets and starts scan(), which works in the background and hands finished rows to
 * the model. A delegate paints the rows and turns clicks into marks or a reveal; each change of
 * marks comes back through marksChanged to refresh(). The flags m_scanning and m_trashing decide
 * which actions are open, so refresh() has to run after either one changes.
 */
#include "organize/DuplicatesView.h"

#include "core/CancellationFlag.h"
#include "core/FutureResult.h"
#include "core/IconCache.h"
#include "core/Volumes.h"
#include "fileops/FileOps.h"
#include "organize/DuplicatesModel.h"
#include "organize/OrganizeGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "widgets/PlainLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

// Works on its own copy of the font and scales the point size, so the font must be sized in
// points. The weight is replaced, not kept: without the last argument a bold font comes back
// normal.
QFont duplicatesFont(QFont font, qreal factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// A group's header, or a file: its check box, icon, name over its folder, date, and a
// magnifying glass that shows it in a browser window.
class DuplicateRowDelegate : public QStyledItemDelegate
{
public:
    DuplicateRowDelegate(std::function<void(const QString &)> reveal, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_reveal(std::move(reveal))
    {
    }

    // Name line plus caption line plus 8 pixels, 4 above and 4 below: heights of 16 and 14 give
    // 38. The index is ignored, so headers are as tall as files, which the list's uniform item
    // sizes require.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {200, option.fontMetrics.height() + QFontMetrics(duplicatesFont(option.font, 0.85)).height() + 8};
    }

    // Shared by paint and editorEvent, so the clickable area is exactly where the glass is drawn.
    // A row 700 wide and 38 high at the origin has right() 699 and centre 18, giving a square at
    // 675, 9.
    static QRect revealRect(const QRect &row) { return {row.right() - 24, row.center().y() - 9, 18, 18}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool header = index.data(DuplicatesModel::IsHeaderRole).toBool();
        const QColor secondary = option.palette.color(QPalette::PlaceholderText);
        painter->save();
        if (header) {
            painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
            painter->setFont(duplicatesFont(option.font, 0.9, QFont::DemiBold));
            painter->setPen(secondary);
            painter->drawText(option.rect.adjusted(8, 0, -8, -3), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
            painter->restore();
            return;
        }
        // The check box as the style draws it, then the rest by hand.
        QStyleOptionViewItem check = option;
        // initStyleOption fills in the text and check state from the model. Text and icon are then
        // removed, so the style draws the row's background and box but not a second name beneath
        // the one painted below.
        initStyleOption(&check, index);
        check.text.clear();
        check.icon = QIcon();
        check.features &= ~QStyleOptionViewItem::HasDecoration;
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &check, painter, option.widget);
        // Asks the style where it put the box, as that differs between styles; the icon and text
        // start 8 pixels after it.
        const QRect box = option.widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, option.widget);
        int x = box.right() + 8;
        const QIcon icon = IconCache::shared().icon(index.data(DuplicatesModel::PathRole).toString());
        icon.paint(painter, QRect(x, option.rect.center().y() - 8, 16, 16));
        x += 22;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QFont caption = duplicatesFont(option.font, 0.85);
        const QString date = index.data(DuplicatesModel::DateRole).toString();
        // The right side is laid out from the edge inwards: glass, gap, date. The 8 extra pixels
        // end up left of the right-aligned date. With the glass at 675 and a date 72 wide, right
        // is 675 - 8 - 80 = 587, where name and folder must end.
        const int dateWidth = QFontMetrics(caption).horizontalAdvance(date) + 8;
        const QRect reveal = revealRect(option.rect);
        const int right = reveal.left() - 8 - dateWidth;
        const int top = option.rect.top() + 4;
        painter->setPen(primary);
        // Cutting in the middle keeps both the start of the name and its extension readable.
        painter->drawText(QRect(x, top, right - x, option.fontMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(DuplicatesModel::NameRole).toString(), Qt::ElideMiddle, right - x));
        painter->setFont(caption);
        painter->setPen(selected ? primary : secondary);
        // Cut on the left, so the innermost folders, which tell copies apart, stay visible.
        painter->drawText(QRect(x, top + option.fontMetrics.height(), right - x, QFontMetrics(caption).height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(caption).elidedText(index.data(DuplicatesModel::FolderRole).toString(), Qt::ElideLeft, right - x));
        // Uses the caption font and pen set for the folder line; dateWidth was measured with that
        // same font.
        painter->drawText(QRect(right, option.rect.top(), dateWidth, option.rect.height()), Qt::AlignRight | Qt::AlignVCenter, date);
        paintSymbol(*painter, QStringLiteral("system-search"), reveal, selected ? primary : secondary);
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // The event type is tested first because the cast is valid only for a mouse event. A
        // release on the glass is consumed even with no reveal function; everything else goes to
        // the base class, which toggles the check box through setData.
        if (event->type() == QEvent::MouseButtonRelease && !index.data(DuplicatesModel::IsHeaderRole).toBool()
            && revealRect(option.rect).contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            if (m_reveal)
                m_reveal(index.data(DuplicatesModel::PathRole).toString());
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(const QString &)> m_reveal;
};

} // namespace

DuplicatesView::DuplicatesView(const QString &folder, FileOps &engine, std::function<void(const QString &path)> reveal,
                               QWidget *parent)
    : QDialog(parent)
    , m_folder(folder)
    , m_engine(engine)
    , m_reveal(std::move(reveal))
    , m_model(new DuplicatesModel(this))
{
    registerOrganizeGlyphs();
    setWindowTitle(titleText());
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    m_title = new PlainLabel(titleText());
    m_title->setFont(duplicatesFont(font(), 1.25, QFont::DemiBold));
    m_spinner = new QProgressBar;
    // An empty range makes the bar a busy indicator, as no total is known for the scan.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(60, 10);
    m_progress = new PlainLabel(QStringLiteral("Starting\u2026"));
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setFont(duplicatesFont(font(), 0.85));
    m_progress->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_spinner);
    header->addWidget(m_progress);
    layout->addLayout(header);

    m_summary = new PlainLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_summary);

    m_list = new QListView;
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is passed as its parent to have
    // it deleted along with the list.
    m_list->setItemDelegate(new DuplicateRowDelegate(m_reveal, m_list));
    m_list->setUniformItemSizes(true);
    // Tens of thousands of rows are laid out a batch per turn of the event loop, not at once.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(2000);
    m_list->setMinimumHeight(320);
    // Marks, not a selection, say which files an action applies to.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list, 1);

    auto *footer = new QHBoxLayout;
    m_mark = new QPushButton(QStringLiteral("Mark All But Oldest"));
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_close = new QPushButton(QStringLiteral("Close"));
    m_trash = new QPushButton;
    m_trash->setDefault(true);
    // Buttons in a dialog are auto-default and would take over the Return key when focused.
    // Turning that off leaves Return to the trash button.
    for (QPushButton *button : {m_mark, m_clear, m_close})
        button->setAutoDefault(false);
    footer->addWidget(m_mark);
    footer->addWidget(m_clear);
    footer->addStretch(1);
    footer->addWidget(m_close);
    footer->addWidget(m_trash);
    layout->addLayout(footer);

    connect(m_mark, &QPushButton::clicked, this, &DuplicatesView::markAllButOldest);
    connect(m_clear, &QPushButton::clicked, this, &DuplicatesView::clearMarks);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_trash, &QPushButton::clicked, this, &DuplicatesView::trashMarked);
    // Connected before the scan starts, so the rows it delivers already reach refresh(). The
    // refresh below sets the first texts and button states, with m_scanning true from its
    // initializer.
    connect(m_model, &DuplicatesModel::marksChanged, this, &DuplicatesView::refresh);
    refresh();
    scan();
}

DuplicatesView::~DuplicatesView()
{
    // The flag is null once a scan has finished. The worker holds its own reference, so it can
    // still read the flag after the sheet is gone, and nothing here waits for it.
    if (m_flag)
        m_flag->cancel();
}

QString DuplicatesView::titleText() const
{
    return QStringLiteral("Duplicates in ") + locationDisplayName(m_folder);
}

QString DuplicatesView::progressText() const
{
    // The label keeps its last line after the scan, so the flag decides whether there is progress
    // to report.
    return m_scanning ? m_progress->text() : QString();
}

QString DuplicatesView::summaryText() const
{
    return m_scanning ? QString() : m_model->summary();
}

void DuplicatesView::scan()
{
    // The worker gets copies of the flag and folder and never touches the sheet, which may be
    // closed while it runs.
    m_flag = std::make_shared<CancellationFlag>();
    std::shared_ptr<CancellationFlag> flag = m_flag;
    QPointer<DuplicatesView> view(this);
    const QString folder = m_folder;
    // Each progress line is handed to the main thread; the scan does not wait for it.
    DuplicateProgress progress = [view](const QString &line) {
        // The call is queued on the application object, not the sheet, because the sheet may be
        // gone by then. The guarded pointer is examined only on the main thread, and a line that
        // arrives after the scan has ended is dropped.
        QMetaObject::invokeMethod(qApp, [view, line] {
            if (view && view->m_scanning)
                view->m_progress->setText(line);
        }, Qt::QueuedConnection);
    };
    // The rows are laid out on the worker too: the main thread only takes them.
    onFutureResult(this, QtConcurrent::run([folder, flag, progress] {
                       const QList<DuplicateGroup> groups = duplicateScan(folder, *flag, progress);
                       // Stamping reads each file from disk, so it belongs on the worker and is
                       // skipped after a cancel, which yields empty rows.
                       return flag->isCancelled() ? DuplicateRows() : DuplicateRows::of(stampGroups(groups));
                   }),
                   [this](const DuplicateRows &rows) {
                       // setRows emits marksChanged, so refresh() runs once while m_scanning is
                       // still true. The call after the flag is cleared is the one that shows the
                       // summary and enables the buttons. scanned() comes last, so its listeners
                       // find the sheet in its final state.
                       m_model->setRows(rows);
                       m_scanning = false;
                       m_flag.reset();
                       refresh();
                       Q_EMIT scanned();
                   });
}

// Derives all visible state from the two flags and the model, so it can be called at any time and
// as often as needed.
void DuplicatesView::refresh()
{
    m_spinner->setVisible(m_scanning);
    m_progress->setVisible(m_scanning);
    m_summary->setVisible(!m_scanning);
    m_summary->setText(m_model->summary());
    const qsizetype marked = m_model->marked().size();
    m_trash->setText(QStringLiteral("Move %1 to Trash").arg(marked));
    m_mark->setEnabled(!m_model->groups().isEmpty() && !m_trashing && !m_scanning);
    // Needs no test for scanning: no rows are listed during the scan, and without rows nothing can
    // be marked.
    m_clear->setEnabled(marked > 0 && !m_trashing);
    m_trash->setEnabled(marked > 0 && !m_trashing && !m_scanning);
}

void DuplicatesView::markAllButOldest()
{
    // Repeats the button's condition because this method is public and can be called without the
    // button.
    if (m_trashing || m_scanning)
        return;
    m_model->markAllButOldest();
}

void DuplicatesView::clearMarks()
{
    if (m_trashing)
        return;
    m_model->clearMarks();
}

void DuplicatesView::trashMarked()
{
    if (m_trashing || m_scanning)
        return;
    // A list with no marks gives no operations, and then no batch is started.
    const QList<FileOp> ops = m_model->trashOperations();
    if (ops.isEmpty())
        return;
    // Set before the batch starts, so a second call returns early and the buttons are disabled
    // while it runs.
    m_trashing = true;
    refresh();
    // Operations and rules are both taken from the marks in this one call, so they describe the
    // same choice. Boxes toggled during the batch do not change it.
    onFutureResult(this, m_engine.run(ops, QStringLiteral("Trash Duplicates"), m_model->trashRules()),
                   [this](const OpOutcome &outcome) {
                       // Only finished operations are collected, so a refused file keeps its row
                       // and its mark.
                       QSet<QString> moved;
                       for (const auto &[op, place] : outcome.done)
                           moved.insert(op.path);
                       m_model->removeFiles(moved);
                       m_trashing = false;
                       // Still needed after removeFiles: that returns without a signal when
                       // nothing was moved, and otherwise signals while m_trashing is true.
                       refresh();
                       Q_EMIT trashed(outcome);
                   });
}
