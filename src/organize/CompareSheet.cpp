/*
 * Shows the dialog that compares two folders and starts copies from the result. run() compares on
 * a worker thread and, if no newer run has begun, puts rows, side states and roots into the
 * members; refresh() then derives the widgets' texts and enabled states from them. The selection
 * is kept as paths in m_selection, apart from the table, so it outlives filtering. Copy and sync
 * ask through the hooks, then startCopies hands over one job per destination folder. When the last
 * of these ends, the folders are compared again and any items left alone are reported.
 */
#include "organize/CompareSheet.h"

#include "core/Formatters.h"
#include "core/FutureResult.h"
#include "core/IconCache.h"
#include "core/Volumes.h"
#include "organize/CompareRowsModel.h"
#include "organize/OrganizeGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "platform/Paths.h"
#include "transfers/TransferJob.h"
#include "widgets/MiddleElide.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/PlainToolTip.h"
#include "widgets/ContentUnavailableView.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QtConcurrentRun>

#include <utility>

namespace {

using FolderCompare::Status;

const QColor noteOrange(0xE6, 0x7E, 0x22);

QFont compareFont(QFont font, qreal factor, QFont::Weight weight = QFont::Normal)
{
    // Sizes are relative to the given font, so they follow the desktop's setting: a factor of
    // 12/13 turns 13 points into 12.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QFrame *compareRule()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QString compareNumber(int value)
{
    return userLocale().toString(value);
}

// Whether an item may be copied into a folder: not the folder itself, nor a folder that
// holds it.
bool compareCanCopyInto(const QString &item, const QString &folder)
{
    // An item "/a" is refused for "/a" and for "/a/b", as a folder can't be copied into itself.
    // "/a/x" into "/a" passes, since the target lies above the item.
    const QString a = standardizedPath(item);
    const QString b = standardizedPath(folder);
    return a != b && !isPathInside(b, a);
}

// The table's cells: the status symbol, the path with its kind, the entry cells with a
// "newer" mark, and the note in orange for an undecided row.
class CompareRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The text is taken out before the style draws the cell, so the style supplies background
        // and selection while the text is drawn by hand below without appearing twice.
        const QString text = base.text;
        base.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row the secondary colour gives way to the highlight's text colour, as the
        // placeholder grey may not stand out there.
        const QColor secondary = selected ? primary : option.palette.color(QPalette::PlaceholderText);
        QRect area = option.rect.adjusted(4, 0, -4, 0);
        painter->save();
        const QFont small = compareFont(option.font, 11.0 / 13.0);
        switch (index.column()) {
        case CompareRowsModel::StatusColumn: {
            const auto status = Status(index.data(CompareRowsModel::StatusRole).toInt());
            // Keeps 2 pixels free above and below in low rows: a 16 pixel cell gets a 12 pixel
            // symbol, and from 18 pixels up it stays at 14.
            const int side = std::min(14, area.height() - 4);
            paintSymbol(*painter, FolderCompare::symbol(status),
                                QRectF(area.center().x() - side / 2.0, area.center().y() - side / 2.0, side, side),
                                FolderCompare::color(status));
            break;
        }
        case CompareRowsModel::PathColumn: {
            const int side = QFontMetrics(small).height() - 2;
            const bool folder = index.data(CompareRowsModel::IsDirRole).toBool();
            paintSymbol(*painter, folder ? QStringLiteral("velto-folder-filled") : QStringLiteral("velto-file"),
                                QRectF(area.left(), area.center().y() - side / 2.0, side, side), secondary);
            const QRect textArea = area.adjusted(side + 5, 0, 0, 0);
            painter->setPen(primary);
            painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(text, Qt::ElideMiddle, textArea.width()));
            break;
        }
        case CompareRowsModel::LeftColumn:
        case CompareRowsModel::RightColumn: {
            painter->setFont(small);
            // Relies on the word entryText in the model gives for a missing entry.
            const bool none = text == QLatin1String("None");
            painter->setPen(none ? secondary : primary);
            QString shown = text;
            int badge = 0;
            const QFont bold = compareFont(option.font, 9.0 / 13.0, QFont::Bold);
            // The mark's width comes off the text area first, so a long text is cut short before
            // it instead of running under it. If the word is 30 pixels wide, 36 are reserved, and
            // the mark starts 6 pixels past the text's edge.
            if (index.data(CompareRowsModel::NewerRole).toBool())
                badge = QFontMetrics(bold).horizontalAdvance(QStringLiteral("newer")) + 6;
            const QRect textArea = area.adjusted(0, 0, -badge, 0);
            painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(shown, Qt::ElideRight, textArea.width()));
            if (badge) {
                painter->setFont(bold);
                painter->setPen(selected ? primary : noteOrange);
                painter->drawText(QRect(area.right() - badge + 6, area.top(), badge, area.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("newer"));
            }
            break;
        }
        case CompareRowsModel::NoteColumn: {
            const bool undecided = index.data(CompareRowsModel::UndecidedRole).toBool();
            painter->setPen(selected ? primary : (undecided ? noteOrange : secondary));
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, MiddleElide::fit(text, option.fontMetrics, area.width()));
            break;
        }
        default: break;
        }
        // Undoes the fonts and pens set above, since the view uses the same painter for the next
        // cells.
        painter->restore();
    }
};

} // namespace

CompareSheet::CompareSheet(const QString &left, const std::optional<QString> &right, Hooks hooks, QWidget *parent)
    : QDialog(parent)
    , m_hooks(std::move(hooks))
    , m_left(left)
    , m_right(right)
    , m_model(new CompareRowsModel(this))
{
    registerOrganizeGlyphs();
    setWindowTitle(QStringLiteral("Compare Folders"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    // build() has to come before refresh(), which uses the widgets it creates.
    build();
    refresh();
    // With both sides known the comparison starts once the sheet is up.
    if (m_right)
        QMetaObject::invokeMethod(this, &CompareSheet::run, Qt::QueuedConnection);
}

// Returns the index of the pressed button in question.buttons, or -1 when the clicked button is
// not among them. Callers take 0 as consent, which is why the accepting button comes first in a
// question.
int CompareSheet::askWithAlert(const CompareCopy::Question &question, QWidget *parent)
{
    PlainMessageBox box(parent);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(question.message);
    box.setInformativeText(question.informative);
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < question.buttons.size(); ++i) {
        const QString &title = question.buttons.at(i);
        // The reject role makes Escape and closing the window count as Cancel. The title is
        // matched literally, so a question must use this exact word.
        const QMessageBox::ButtonRole role = title == QLatin1String("Cancel") ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons.append(box.addButton(title, role));
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

std::optional<QString> CompareSheet::chooseWithDialog(const QString &message, const std::optional<QString> &start,
                                                      QWidget *parent)
{
    // Without a starting folder the dialog opens in the home folder.
    QFileDialog dialog(parent, message, start.value_or(Paths::homeFolder()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    // A cancelled dialog gives none, which chooseFolder takes as keeping the present folder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// m_running is set only while a comparison is under way. The worker has its own shared pointer to
// the flag, so it can still read it after the sheet is gone.
CompareSheet::~CompareSheet()
{
    // A comparison still running has nobody to report to.
    if (m_running)
        m_running->cancel();
}

QWidget *CompareSheet::chip(const QString &side, QPushButton *&button)
{
    // The button is handed back through the reference so that refresh() can update it later. It is
    // not set to a parent here; the layout it is added to does that.
    button = new QPushButton;
    button->setObjectName(side.toLower() + QStringLiteral("Chip"));
    button->setFlat(true);
    // Keeps Enter on the Compare button, the dialog's default; otherwise a focused chip would take
    // it over.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 5px 8px; border-radius: 6px;"
                                         " background: rgba(127,127,127,0.12); }"));
    // The side's name is also the key: chooseFolder and chipText compare it with "Left" and take
    // anything else as the right.
    connect(button, &QPushButton::clicked, this, [this, side] { chooseFolder(side); });
    return button;
}

void CompareSheet::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(10);
    auto *folders = new QHBoxLayout;
    folders->setSpacing(10);
    folders->addWidget(chip(QStringLiteral("Left"), m_leftChip), 1);
    auto *between = new PlainLabel;
    const int side = fontMetrics().height();
    between->setPixmap(symbolIcon(QStringLiteral("velto-compare"), side, palette().color(QPalette::PlaceholderText))
                           .pixmap(side, side));
    folders->addWidget(between);
    folders->addWidget(chip(QStringLiteral("Right"), m_rightChip), 1);
    m_swap = new QToolButton;
    m_swap->setObjectName(QStringLiteral("swap"));
    m_swap->setIcon(symbolIcon(QStringLiteral("velto-swap"), side, palette().color(QPalette::ButtonText)));
    m_swap->setToolTip(QStringLiteral("Swap sides"));
    m_swap->setAutoRaise(true);
    connect(m_swap, &QToolButton::clicked, this, &CompareSheet::swapSides);
    folders->addWidget(m_swap);
    headerLayout->addLayout(folders);

    auto *options = new QHBoxLayout;
    options->setSpacing(8);
    const QFont twelve = compareFont(font(), 12.0 / 13.0);
    // The toggles are looked up later by int(status), so allStatuses must list the statuses in the
    // order of their numeric values, starting at 0.
    for (Status status : FolderCompare::allStatuses) {
        auto *toggle = new QToolButton;
        toggle->setObjectName(FolderCompare::rawValue(status));
        toggle->setCheckable(true);
        // Set before the signal is connected, so the first state comes from the model without
        // triggering a filter change.
        toggle->setChecked(m_model->shown().contains(status));
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setIcon(symbolIcon(FolderCompare::symbol(status), 14, FolderCompare::color(status)));
        toggle->setFont(twelve);
        connect(toggle, &QToolButton::toggled, this, [this, status](bool on) {
            // Works on a copy: the model compares the new set with its own and does nothing when
            // they are equal.
            QSet<Status> shown = m_model->shown();
            if (on)
                shown.insert(status);
            else
                shown.remove(status);
            // The filter changes inside updateRows so that rows hidden by it stay selected in
            // m_selection.
            updateRows([this, shown] { m_model->setShown(shown); });
            refresh();
        });
        m_toggles.append(toggle);
        options->addWidget(toggle);
    }
    options->addStretch(1);
    m_contentsBox = new QCheckBox(QStringLiteral("Compare contents"));
    m_contentsBox->setObjectName(QStringLiteral("contents"));
    m_contentsBox->setToolTip(QStringLiteral("Read files with the same size and compare their bytes (slower, exact)"));
    m_contentsBox->setFont(twelve);
    // Only noted here; a finished comparison keeps its rows until the next run reads the option.
    connect(m_contentsBox, &QCheckBox::toggled, this, [this](bool on) { m_contents = on; });
    m_hiddenBox = new QCheckBox(QStringLiteral("Hidden files"));
    m_hiddenBox->setObjectName(QStringLiteral("hidden"));
    m_hiddenBox->setFont(twelve);
    connect(m_hiddenBox, &QCheckBox::toggled, this, [this](bool on) { m_hidden = on; });
    m_compare = new QPushButton(QStringLiteral("Compare"));
    m_compare->setDefault(true);
    connect(m_compare, &QPushButton::clicked, this, &CompareSheet::run);
    options->addWidget(m_contentsBox);
    options->addWidget(m_hiddenBox);
    options->addWidget(m_compare);
    headerLayout->addLayout(options);
    layout->addWidget(header);
    layout->addWidget(compareRule());

    // The order in which pages are added matters: refresh() switches by number, with 0 the
    // progress page, 1 the table and 2 the empty page.
    m_content = new QStackedWidget;
    auto *progress = new QWidget;
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addStretch(1);
    auto *bar = new QProgressBar;
    // An empty range makes the bar a busy indicator, as no total is known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    progressLayout->addWidget(bar, 0, Qt::AlignHCenter);
    m_progressText = new PlainLabel;
    m_progressText->setAlignment(Qt::AlignCenter);
    progressLayout->addWidget(m_progressText);
    progressLayout->addStretch(1);
    m_content->addWidget(progress);

    m_table = new QTableView;
    m_table->setModel(m_model);
    // The view doesn't take ownership of a delegate, so the table is made its parent to have it
    // deleted along with it.
    m_table->setItemDelegate(new CompareRowDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    // Rows stay in the comparison's order, which setRows in the model relies on when it merges old
    // and new rows.
    m_table->setSortingEnabled(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(CompareRowsModel::StatusColumn, 24);
    m_table->setColumnWidth(CompareRowsModel::PathColumn, 380);
    m_table->setColumnWidth(CompareRowsModel::LeftColumn, 190);
    m_table->setColumnWidth(CompareRowsModel::RightColumn, 190);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QTableView::customContextMenuRequested, this, &CompareSheet::showContextMenu);
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would not be to the one in use.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // Changes made by the sheet itself are skipped. Without this, rows removed by a
                // filter would also be dropped from m_selection.
                if (m_updatingRows)
                    return;
                for (const QModelIndex &index : deselected.indexes()) {
                    // Whole rows are selected, so each row arrives once per column; looking at
                    // column 0 alone handles it once.
                    if (index.column() == 0)
                        m_selection.remove(index.data(CompareRowsModel::PathRole).toString());
                }
                for (const QModelIndex &index : selected.indexes()) {
                    if (index.column() == 0)
                        m_selection.insert(index.data(CompareRowsModel::PathRole).toString());
                }
                refresh();
            });
    m_content->addWidget(m_table);
    m_empty = new ContentUnavailableView;
    m_content->addWidget(m_empty);
    layout->addWidget(m_content, 1);
    layout->addWidget(compareRule());

    auto *footer = new QWidget;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(12, 12, 12, 12);
    footerLayout->setSpacing(8);
    // The footer's texts share a row with four buttons: cut in the middle, whole in their tooltip.
    m_summary = new MiddleElidedLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setFont(twelve);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    m_warning = new MiddleElidedLabel;
    m_warning->setObjectName(QStringLiteral("warning"));
    m_warning->setFont(twelve);
    QPalette orange = m_warning->palette();
    orange.setColor(QPalette::WindowText, noteOrange);
    m_warning->setPalette(orange);
    m_copyRight = new QPushButton(QStringLiteral("Copy to Right \u2192"));
    m_copyLeft = new QPushButton(QStringLiteral("\u2190 Copy to Left"));
    m_sync = new QPushButton(QStringLiteral("Sync Newer Both Ways"));
    m_sync->setToolTip(QStringLiteral("Copies items that exist on only one side to the other, and replaces older copies "
                                      "with newer ones. Replaced files go to the Trash."));
    m_done = new QPushButton(QStringLiteral("Done"));
    // As with the chips, none of these may become the default by getting the focus, so Enter
    // doesn't start a copy.
    for (QPushButton *button : {m_copyRight, m_copyLeft, m_sync, m_done}) {
        button->setAutoDefault(false);
        button->setFont(twelve);
    }
    connect(m_copyRight, &QPushButton::clicked, this, [this] { copySelected(CompareCopy::Direction::toRight); });
    connect(m_copyLeft, &QPushButton::clicked, this, [this] { copySelected(CompareCopy::Direction::toLeft); });
    connect(m_sync, &QPushButton::clicked, this, &CompareSheet::syncNewer);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    footerLayout->addWidget(m_summary);
    footerLayout->addWidget(m_warning, 1);
    footerLayout->addWidget(m_copyRight);
    footerLayout->addWidget(m_copyLeft);
    footerLayout->addWidget(m_sync);
    footerLayout->addWidget(m_done);
    layout->addWidget(footer);
}

QString CompareSheet::chipText(const QString &side) const
{
    const std::optional<QString> folder = side == QLatin1String("Left") ? std::optional<QString>(m_left) : m_right;
    if (!folder)
        return QStringLiteral("Choose a folder\u2026");
    return Paths::abbreviatedWithTilde(*folder);
}

QString CompareSheet::statusToggleText(Status status) const
{
    // The number appears only after a comparison, as a count of 0 before it would read like a
    // result.
    return FolderCompare::label(status) + QLatin1Char(' ') + (m_compared ? compareNumber(m_model->count(status)) : QString());
}

QToolButton *CompareSheet::statusToggle(Status status) const
{
    // value() gives null for a status without a toggle, where operator[] would need a valid index.
    return m_toggles.value(int(status));
}

// Sets the widgets from the sheet's state and changes none of that state, so it can be called at
// any time after build(). Code that changes the folders, the rows, the selection or m_working
// calls it afterwards.
void CompareSheet::refresh()
{
    const int side = fontMetrics().height();
    for (auto [button, name] : {std::pair{m_leftChip, QStringLiteral("Left")}, std::pair{m_rightChip, QStringLiteral("Right")}}) {
        const std::optional<QString> folder = name == QLatin1String("Left") ? std::optional<QString>(m_left) : m_right;
        const QString text = name + QStringLiteral("   ") + chipText(name);
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideMiddle, 380));
        button->setToolTip(plainToolTip(folder ? *folder : QString()));
        button->setIcon(folder ? IconCache::shared().icon(*folder) : QIcon());
        button->setIconSize(QSize(16, 16));
        // The folders can't be changed during a comparison, so the rows that arrive belong to the
        // folders on display.
        button->setEnabled(!m_working);
    }
    Q_UNUSED(side);
    m_swap->setEnabled(m_right.has_value() && !m_working);
    m_compare->setEnabled(m_right.has_value() && !m_working);
    for (Status status : FolderCompare::allStatuses)
        m_toggles[int(status)]->setText(statusToggleText(status));

    // m_working is tested first because run() leaves m_compared set from an earlier comparison;
    // the other order would keep showing the old table.
    if (m_working) {
        m_progressText->setText(m_contents ? QStringLiteral("Reading and comparing file contents\u2026")
                                           : QStringLiteral("Comparing\u2026"));
        m_content->setCurrentIndex(0);
    } else if (m_compared && m_model->rowCount() > 0) {
        m_content->setCurrentIndex(1);
    } else if (m_compared) {
        // No rows on display can mean two things. If all 5 rows are the same and that status is
        // filtered out, the folders match; if 2 of the 5 differ but their filters are off, the
        // filters are the reason.
        const bool match = m_model->allRows().isEmpty() || m_model->count(Status::same) == m_model->allRows().size();
        m_empty->setContent(match ? QStringLiteral("The folders match") : QStringLiteral("Nothing in these filters"),
                            {QStringLiteral("emblem-default"), QStringLiteral("object-select-symbolic")},
                            compareNumber(m_model->count(Status::same))
                                + (m_model->count(Status::same) == 1 ? QStringLiteral(" item is the same.")
                                                                     : QStringLiteral(" items are the same.")));
        m_content->setCurrentIndex(2);
    } else {
        m_empty->setContent(QStringLiteral("Compare two folders"), {QStringLiteral("edit-copy"), QStringLiteral("folder")},
                            QStringLiteral("Pick a folder for each side and press Compare. Velto lists what is only on one "
                                           "side and what differs, then copies what you choose."));
        m_content->setCurrentIndex(2);
    }

    m_summary->setText(summaryText());
    m_summary->setToolTip(plainToolTip(m_summary->text()));
    m_summary->setVisible(m_compared);
    QStringList unread;
    // The warning depends on the side's own state and not on the rows, so it also shows when the
    // rows that were read have no differences.
    if (m_compared && !m_leftSide.complete())
        unread.append(QStringLiteral("left"));
    if (m_compared && !m_rightSide.complete())
        unread.append(QStringLiteral("right"));
    m_warning->setText(unread.isEmpty() ? QString()
                       : unread.size() == 1 ? QStringLiteral("Some of the %1 folder couldn't be read").arg(unread.constFirst())
                                            : QStringLiteral("Some of the left and right folders couldn't be read"));
    m_warning->setToolTip(plainToolTip(m_warning->text()));

    // Copies work on rows of a finished comparison of the sides as they are.
    const bool usable = m_compared && !m_working;
    // One chosen row with an entry on a side is enough to enable copying from it;
    // CompareCopy::copyRows leaves out the rows without one. Selected rows hidden by the filter
    // count too.
    bool hasLeft = false, hasRight = false;
    if (usable) {
        for (const FolderCompare::Row &row : rowsAt(selectedPaths())) {
            hasLeft = hasLeft || row.left.has_value();
            hasRight = hasRight || row.right.has_value();
        }
    }
    m_copyRight->setEnabled(hasLeft);
    m_copyLeft->setEnabled(hasRight);
    // Enabled as soon as one row is not the same, even if that row is undecided; syncNewer() then
    // tells the person to choose a side.
    m_sync->setEnabled(usable && m_model->count(Status::same) < m_model->allRows().size());
}

QString CompareSheet::emptyTitle() const
{
    // The view keeps its last texts while another page is up, so they are given out only when it
    // is the page on display.
    return m_content->currentIndex() == 2 ? m_empty->title() : QString();
}

QString CompareSheet::emptyDescription() const
{
    return m_content->currentIndex() == 2 ? m_empty->description() : QString();
}

QString CompareSheet::summaryText() const
{
    if (!m_compared)
        return {};
    const int total = int(m_model->allRows().size());
    const int same = m_model->count(Status::same);
    // Rows without a newer side are part of the differences and are counted again on their own
    // below. With 10 rows, 7 the same, 1 undecided and 0.42 seconds, the text is "3 differences, 7
    // the same, 1 needs a side chosen · 0.4 s".
    const int differing = total - same;
    QString text = differing == 0 ? QStringLiteral("No differences")
                                  : compareNumber(differing) + QStringLiteral(" difference") + (differing == 1 ? QString() : QStringLiteral("s"));
    if (same > 0)
        text += QStringLiteral(", ") + compareNumber(same) + QStringLiteral(" the same");
    const int undecided = m_model->undecidedCount();
    if (undecided > 0)
        text += QStringLiteral(", ") + compareNumber(undecided) + QStringLiteral(" need") + (undecided == 1 ? QStringLiteral("s") : QString())
            + QStringLiteral(" a side chosen");
    return text + QStringLiteral(" \u00B7 ") + QString::asprintf("%.1f", m_elapsed) + QStringLiteral(" s");
}

// The old rows describe another pair of folders, so they and the selection go at once, and copying
// is off until the next comparison. This doesn't start one itself.
void CompareSheet::setLeft(const QString &folder)
{
    m_left = folder;
    m_compared = false;
    m_selection.clear();
    updateRows([this] { m_model->clear(); });
    refresh();
}

void CompareSheet::setRight(const QString &folder)
{
    m_right = folder;
    m_compared = false;
    // Cleared before the rows, so that updateRows has no selection left to bring back.
    m_selection.clear();
    updateRows([this] { m_model->clear(); });
    refresh();
}

void CompareSheet::setContents(bool on)
{
    // Goes through the checkbox, whose signal sets m_contents, so the box and the member can't
    // drift apart.
    m_contentsBox->setChecked(on);
}

void CompareSheet::setHidden(bool on)
{
    m_hiddenBox->setChecked(on);
}

void CompareSheet::chooseFolder(const QString &side)
{
    if (!m_hooks.chooseFolder || m_working)
        return;
    const bool isLeft = side == QLatin1String("Left");
    // The hook gets the side's present folder too, which is none for a right side not chosen yet.
    const std::optional<QString> chosen = m_hooks.chooseFolder(side, isLeft ? std::optional<QString>(m_left) : m_right);
    if (!chosen)
        return;
    if (isLeft)
        setLeft(*chosen);
    else
        setRight(*chosen);
}

void CompareSheet::swapSides()
{
    if (!m_right)
        return;
    // Needs both sides, which the check above ensures: swapping reads through the optional.
    std::swap(m_left, *m_right);
    // The rows describe the sides the other way round now: they go at once.
    m_compared = false;
    m_selection.clear();
    updateRows([this] { m_model->clear(); });
    run();
}

void CompareSheet::run()
{
    if (!m_right)
        return;
    // Each run takes a new number, and its result handler compares it with the latest. A run that
    // was overtaken is thereby ignored even if its result still arrives.
    const int generation = ++m_generation;
    m_working = true;
    // The selection belongs to the old rows, so it is dropped both in the sheet and in the table.
    m_selection.clear();
    showSelection();
    if (m_running)
        m_running->cancel();
    // A fresh flag per run: the previous one has been cancelled for its own worker and must not
    // stop this one.
    m_running = std::make_shared<CancellationFlag>();
    // The worker gets copies of everything it needs, so it doesn't touch the sheet's members from
    // its thread.
    const QString left = m_left, right = *m_right;
    const bool contents = m_contents, hidden = m_hidden;
    std::shared_ptr<CancellationFlag> flag = m_running;
    QElapsedTimer clock;
    clock.start();
    refresh();
    onFutureResult(this, QtConcurrent::run([left, right, contents, hidden, flag] {
                       return FolderCompare::compare(left, right, contents, hidden, flag.get());
                   }),
                   [this, generation, clock, left, right](const FolderCompare::Result &result) {
                       if (generation != m_generation)
                           return; // a newer run finishes the state
                       m_running.reset();
                       // The handler holds a copy of the clock that was started before the worker,
                       // so the time includes any wait for a free thread.
                       m_elapsed = double(clock.elapsed()) / 1000.0;
                       // Kept apart from m_left and m_right: the rows' paths are relative to these
                       // roots, and copies must use the roots that were actually compared.
                       m_rowRoots = {left, right};
                       m_leftSide = result.left;
                       m_rightSide = result.right;
                       updateRows([this, &result] { m_model->setRows(result.rows); });
                       // Both flags change before refresh(), which picks the page and the enabled
                       // buttons from them, and before the signal, so that its receivers find the
                       // finished state.
                       m_working = false;
                       m_compared = true;
                       refresh();
                       Q_EMIT compared();
                       // Queued so that the question, which may run its own event loop, doesn't
                       // open inside this handler. By then the table shows the folders as they are
                       // after the copy.
                       if (!m_leftAlone.isEmpty())
                           QMetaObject::invokeMethod(this, &CompareSheet::reportLeftAlone, Qt::QueuedConnection);
                   });
}

void CompareSheet::reportLeftAlone()
{
    // Takes the list and empties it in one step, before asking. A second queued call finds
    // nothing, and items added while the question is open are kept for the next report.
    const QStringList sources = std::exchange(m_leftAlone, {});
    if (sources.isEmpty())
        return;
    ask(CompareCopy::leftAloneReport(sources, m_leftAloneRoots));
    Q_EMIT leftAloneReported(sources);
}

QStringList CompareSheet::selectedPaths() const
{
    QStringList paths;
    // Walks all the rows, not the set, so the paths come in the comparison's order and those
    // without a row are left out.
    for (const FolderCompare::Row &row : m_model->allRows()) {
        if (m_selection.contains(row.path))
            paths.append(row.path);
    }
    return paths;
}

void CompareSheet::selectPaths(const QStringList &paths)
{
    // Paths need not be shown or even exist: the table marks what it can, and selectedPaths()
    // drops those without a row.
    m_selection = QSet<QString>(paths.begin(), paths.end());
    showSelection();
    refresh();
}

void CompareSheet::showSelection()
{
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_selection.contains(m_model->shownRow(row).path))
            selection.select(m_model->index(row, 0), m_model->index(row, CompareRowsModel::ColumnCount - 1));
    }
    // Tells the selection handler to ignore this change. The former value is put back rather than
    // false, so a call made during another update doesn't end that update's protection early.
    const bool updating = std::exchange(m_updatingRows, true);
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_updatingRows = updating;
}

void CompareSheet::updateRows(const std::function<void()> &change)
{
    // The view drops the selection of rows that go; the sheet keeps it (hidden rows stay
    // selected) and shows it again afterwards.
    const bool updating = std::exchange(m_updatingRows, true);
    // The flag covers only the change itself; showSelection() sets it again for its own work.
    // Callers run refresh() afterwards, as this doesn't.
    change();
    m_updatingRows = updating;
    showSelection();
}

QList<FolderCompare::Row> CompareSheet::rowsAt(const QStringList &paths) const
{
    // The result follows the comparison's order whatever the order of `paths`, and a path given
    // twice yields its row once.
    const QSet<QString> wanted(paths.begin(), paths.end());
    QList<FolderCompare::Row> rows;
    for (const FolderCompare::Row &row : m_model->allRows()) {
        if (wanted.contains(row.path))
            rows.append(row);
    }
    return rows;
}

int CompareSheet::ask(const CompareCopy::Question &question)
{
    // Without a hook the answer is -1, which is not consent, so whatever had to be confirmed
    // doesn't happen.
    return m_hooks.ask ? m_hooks.ask(question) : -1;
}

void CompareSheet::copySelected(CompareCopy::Direction direction)
{
    copyRows(rowsAt(selectedPaths()), direction);
}

void CompareSheet::copyRows(const QList<FolderCompare::Row> &rows, CompareCopy::Direction direction)
{
    // The buttons are disabled in these states too, but a context menu action or a direct call
    // gets here without them.
    if (!m_right || !m_compared || m_working)
        return;
    const CompareCopy::RowCopy copy = CompareCopy::copyRows(rows, direction, m_rowRoots);
    // There is a question only when something would be replaced; copying into free places starts
    // without asking.
    if (copy.question && ask(*copy.question) != 0)
        return;
    startCopies(copy.pairs);
}

void CompareSheet::syncNewer()
{
    if (!m_right || !m_compared || m_working)
        return;
    // Takes all the rows, whatever is selected or filtered out, because a sync concerns both
    // folders as a whole.
    const CompareCopy::Sync sync = CompareCopy::syncNewer(m_model->allRows(), m_rowRoots, m_leftSide, m_rightSide);
    // Looked at before anything else, since the pairs may be filled even when the sync is refused.
    if (sync.refusal) {
        ask(*sync.refusal);
        return;
    }
    if (!sync.question)
        return;
    const int answer = ask(*sync.question);
    // The answer alone is not enough: the advice to choose a side has one button, which is answer
    // 0 too, but comes without pairs.
    if (!sync.pairs.isEmpty() && answer == 0)
        startCopies(sync.pairs);
}

// Makes one job per destination folder, as a job takes many sources but a single folder. The jobs
// of a call share a counter and a list of changed items, so the new comparison and the report come
// once for all of them.
void CompareSheet::startCopies(const QList<CompareCopy::Pair> &pairs)
{
    if (pairs.isEmpty())
        return;
    // Jobs not yet finished of this call; the last one to end compares again.
    auto pending = std::make_shared<int>(0);
    auto changed = std::make_shared<CompareCopy::ChangedItems>();
    // Copied now, since the sheet may have compared other folders by the time the jobs finish.
    const CompareCopy::Roots roots = m_rowRoots;
    // Jobs may outlive the sheet, so their callbacks hold a guarded pointer that turns null when
    // it is deleted.
    QPointer<CompareSheet> sheet(this);
    int queued = 0;
    for (const auto &[folder, group] : CompareCopy::groupSourcesByFolder(pairs)) {
        QStringList sources;
        for (const CompareCopy::Pair &pair : group)
            sources.append(pair.source);
        QStringList kept;
        for (const QString &source : topmostPaths(sources)) {
            if (compareCanCopyInto(source, folder))
                kept.append(source);
        }
        // A folder with nothing left to copy gets a beep and is skipped; the other folders go on.
        if (kept.isEmpty()) {
            if (m_hooks.beep)
                m_hooks.beep();
            continue;
        }
        auto job = std::make_shared<TransferJob>(TransferJob::Kind::copy, kept, folder, locationDisplayName(folder));
        job->conflict = TransferJob::Conflict::replace;
        // Replacing is what was asked for items as they were compared, and only for them.
        job->control()->setItemCheck(CompareCopy::itemCheck(group, changed));
        job->onFinish = [pending, sheet, changed, roots] {
            // With three jobs outstanding, the first two to end leave 2 and 1 and return here; the
            // third reaches 0 and goes on, provided the sheet still exists.
            if (--*pending > 0 || !sheet)
                return;
            // Appended, not assigned, so items from an earlier call that have not been reported
            // yet are kept. The report waits until the comparison queued below has finished.
            sheet->m_leftAlone.append(changed->sources());
            sheet->m_leftAloneRoots = roots;
            QMetaObject::invokeMethod(sheet, &CompareSheet::run, Qt::QueuedConnection);
        };
        // Without this hook nothing can run the job, so it is not counted, and no signal follows
        // if none was queued.
        if (!m_hooks.enqueue)
            continue;
        m_hooks.enqueue(job);
        ++*pending;
        ++queued;
    }
    // The number sent is that of jobs, which is that of destination folders, not of items.
    if (queued > 0)
        Q_EMIT copiesQueued(queued);
}

void CompareSheet::showContextMenu(const QPoint &position)
{
    // The position is in the viewport's coordinates, which is also why the viewport maps it to the
    // screen below.
    const QModelIndex clicked = m_table->indexAt(position);
    if (!clicked.isValid())
        return;
    // contextMenu() gives null while a comparison runs or when the path has no row, and then no
    // menu opens.
    if (std::unique_ptr<QMenu> menu = contextMenu(clicked.data(CompareRowsModel::PathRole).toString()))
        menu->exec(m_table->viewport()->mapToGlobal(position));
}

std::unique_ptr<QMenu> CompareSheet::contextMenu(const QString &clickedPath)
{
    if (m_working)
        return nullptr;
    // The rows it was opened for: the clicked one, or the selection that holds it.
    QStringList picked = selectedPaths();
    // A click outside the selection acts on the clicked row alone and leaves the selection as it
    // is. With a and b selected, a click on b means both, a click on c means only c.
    if (!picked.contains(clickedPath))
        picked = {clickedPath};
    const QList<FolderCompare::Row> rows = rowsAt(picked);
    if (rows.isEmpty())
        return nullptr;
    const bool anyLeft = std::any_of(rows.begin(), rows.end(), [](const FolderCompare::Row &row) { return row.left.has_value(); });
    const bool anyRight = std::any_of(rows.begin(), rows.end(), [](const FolderCompare::Row &row) { return row.right.has_value(); });
    // The sheet is the parent, yet the caller owns the menu: deleting it through the pointer also
    // takes it off the parent's list, so it isn't deleted twice.
    auto menu = std::make_unique<QMenu>(this);
    // The action holds its own copy of the rows, so it works on what the menu was opened for even
    // if the selection changes meanwhile. copyRows still checks the sheet's state when it is
    // triggered.
    menu->addAction(QStringLiteral("Copy to Right \u2192"), this, [this, rows] { copyRows(rows, CompareCopy::Direction::toRight); })
        ->setEnabled(anyLeft);
    menu->addAction(QStringLiteral("\u2190 Copy to Left"), this, [this, rows] { copyRows(rows, CompareCopy::Direction::toLeft); })
        ->setEnabled(anyRight);
    menu->addSeparator();
    // Showing works on a single item: with several rows picked, it is the first in the
    // comparison's order.
    const FolderCompare::Row first = rows.first();
    // The roots are those of the comparison, as the row's path is relative to them.
    const CompareCopy::Roots roots = m_rowRoots;
    menu->addAction(QStringLiteral("Show Left in Velto"), this, [this, first, roots] {
            if (m_hooks.reveal)
                m_hooks.reveal(childPath(roots.left, first.path));
        })->setEnabled(first.left.has_value());
    menu->addAction(QStringLiteral("Show Right in Velto"), this, [this, first, roots] {
            if (m_hooks.reveal)
                m_hooks.reveal(childPath(roots.right, first.path));
        })->setEnabled(first.right.has_value());
    return menu;
}
