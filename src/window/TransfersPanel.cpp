/*
 * Shows one row for each job in the manager's queue, or a placeholder when there is none.
 * rebuild() runs when jobs come or go: it matches rows to jobs by id, lays them out again and ends
 * in refresh(). refresh() also runs on every tick and updates the rows, what is visible and the
 * heights. m_rows has no order of its own, so the order is read from the manager's list each time.
 */
#include "window/TransfersPanel.h"

#include "browser/PaneServices.h"
#include "transfers/TransferManager.h"
#include "window/TransferGlyphs.h"
#include "window/TransferLook.h"
#include "widgets/SymbolIcon.h"
#include "widgets/PlainLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QFrame *panelDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame line is drawn in the WindowText colour, so fading that role in the line's own
    // palette dims this line and nothing else.
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.12);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

// The divider under a row, starting where the row's text starts.
QWidget *insetDivider()
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(48, 0, 0, 0);
    layout->addWidget(panelDivider());
    // rebuild() knows dividers by this name: it deletes them and keeps the rows, so the two must
    // use the same text.
    holder->setObjectName(QStringLiteral("rowDivider"));
    return holder;
}

QWidget *makeEmptyState(const QFont &base, const QPalette &palette)
{
    auto *empty = new QWidget;
    auto *layout = new QVBoxLayout(empty);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(6);
    const QColor text = palette.color(QPalette::WindowText);
    auto *symbol = new PlainLabel;
    symbol->setPixmap(symbolIcon(QStringLiteral("velto-transfers"), 30, transferFaded(text, 0.35)).pixmap(30, 30));
    symbol->setAlignment(Qt::AlignCenter);
    auto *title = new PlainLabel(QStringLiteral("No transfers"));
    title->setFont(transferFont(base, 12, QFont::Medium));
    title->setAlignment(Qt::AlignCenter);
    auto *hint = new PlainLabel(QStringLiteral(
        "Copies, moves between drives and sends to other computers show up here with speed and time left."));
    hint->setFont(transferFont(base, 11));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QPalette faint = hint->palette();
    faint.setColor(QPalette::WindowText, transferFaded(text, 0.6));
    hint->setPalette(faint);
    layout->addWidget(symbol);
    layout->addWidget(title);
    layout->addWidget(hint);
    return empty;
}

} // namespace

TransfersPanel::TransfersPanel(TransferManager &manager, TransferRow::ShowItems showItems, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_showItems(std::move(showItems))
{
    registerTransferGlyphs();
    // After this m_showItems can always be called. The default looks up the hand-off when it is
    // used, not now, so one set later still works, and with none set nothing happens.
    if (!m_showItems) {
        m_showItems = [](const QStringList &items) {
            if (const auto &offs = PaneHandOffs::shared(); offs->showInFolder)
                offs->showInFolder(items);
        };
    }
    setFixedWidth(panelWidth);

    auto *title = new PlainLabel(QStringLiteral("Transfers"));
    title->setFont(transferFont(font(), 13, QFont::DemiBold));
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_clear->setFlat(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFont(transferFont(font(), 11.5));
    m_clear->setFocusPolicy(Qt::NoFocus);
    QPalette link = m_clear->palette();
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    m_clear->setPalette(link);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_clear);

    m_rowsHolder = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_rowsHolder);
    // Lets the rows' holder take the width of the viewport; there is no horizontal scroll bar to
    // reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(listMaxHeight);
    m_empty = makeEmptyState(font(), palette());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(panelDivider());
    column->addWidget(m_scroll);
    column->addWidget(m_empty);

    connect(m_clear, &QPushButton::clicked, this, [this] { m_manager.clearFinished(); });
    connect(&m_manager, &TransferManager::jobsChanged, this, &TransfersPanel::rebuild);
    connect(&m_manager, &TransferManager::uiTickChanged, this, &TransfersPanel::refresh);
    // The manager may hold jobs already, and no signal will come for those.
    rebuild();
}

QList<TransferRow *> TransfersPanel::rows() const
{
    QList<TransferRow *> result;
    // Goes through the queue because the hash has no order. A job that has no row yet is left out.
    for (const std::shared_ptr<TransferJob> &job : m_manager.jobs()) {
        if (TransferRow *row = m_rows.value(job->id()))
            result.append(row);
    }
    return result;
}

void TransfersPanel::rebuild()
{
    QHash<QUuid, TransferRow *> kept;
    for (const std::shared_ptr<TransferJob> &job : m_manager.jobs()) {
        // take() removes the row from m_rows, so what remains after the loop belongs to jobs that
        // are gone. With rows A and B and a queue of C and A, A is kept, C gets a new row and B is
        // deleted.
        TransferRow *row = m_rows.take(job->id());
        if (!row)
            row = new TransferRow(job, m_manager, m_showItems);
        kept.insert(job->id(), row);
    }
    for (TransferRow *gone : std::as_const(m_rows))
        delete gone;
    m_rows = kept;
    // Lay the rows out again in the queue's order, each with its divider.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        // Deleting a layout item does not delete its widget. The rows therefore survive as
        // children of the holder, while the dividers have to be deleted here.
        if (QWidget *widget = item->widget(); widget && widget->objectName() == QLatin1String("rowDivider"))
            delete widget;
        delete item;
    }
    // Shown now, not when the layout gets round to it, so the list's height below counts them.
    for (const std::shared_ptr<TransferJob> &job : m_manager.jobs()) {
        for (QWidget *widget : {static_cast<QWidget *>(m_rows.value(job->id())), insetDivider()}) {
            // addWidget() gives a new row its parent. Shown before that, the row would open as a
            // window of its own.
            m_rowsLayout->addWidget(widget);
            widget->show();
        }
    }
    // Takes up spare height so that the rows stay at the top. The loop above removes it again on
    // the next rebuild.
    m_rowsLayout->addStretch(1);
    refresh();
}

void TransfersPanel::refresh()
{
    const QList<std::shared_ptr<TransferJob>> &jobs = m_manager.jobs();
    const bool anyFinished = std::any_of(jobs.cbegin(), jobs.cend(), [](const auto &job) { return job->isFinished(); });
    m_clear->setVisible(anyFinished);
    m_scroll->setVisible(!jobs.isEmpty());
    m_empty->setVisible(jobs.isEmpty());
    // The rows are redrawn before the list is measured, since a redraw can change a row's height.
    for (TransferRow *row : std::as_const(m_rows))
        row->refresh();
    if (!jobs.isEmpty()) {
        m_rowsHolder->adjustSize();
        const int content = m_rowsLayout->sizeHint().height();
        // Rows of 150 pixels in total give a list of 150; rows of 900 give 360, and the rest
        // scrolls.
        m_scroll->setFixedHeight(std::min(content, int(listMaxHeight)));
    }
    // Lets the popup around the panel follow its new height. A panel without a parent is its own
    // window and is left alone, as is a window that is not on screen yet.
    if (QWidget *top = window(); top && top != this && top->isVisible())
        top->adjustSize();
}
