/*
 * Shows one plan for review and passes the user's decision to the PaneAgent. PlanRowDelegate
 * paints the model's rows and turns a click on a checkbox, or Space, into setData; the model
 * answers with switchesChanged, and refresh then brings labels and buttons up to date. Apply hands
 * the reviewed plan to the agent, while Cancel, Escape and the close button meet in cancel. Each
 * of these first checks that the agent's pending plan is still the one shown. m_applying is set by
 * apply and not cleared here, so the controls stay locked from then on.
 */
#include "assistant/PlanReviewSheet.h"

#include "ai/CharacterLimit.h"
#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "browser/PaneServices.h"
#include "fileops/ActivityGlyphs.h"
#include "platform/Paths.h"
#include "widgets/PlainLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The colour of the verb on an item's badge; paint also uses it, mostly transparent, for the
// capsule behind. A value outside the enum gives an invalid QColor.
QColor opColor(FileOp::Kind kind)
{
    switch (kind) {
    case FileOp::Kind::createFolder:
    case FileOp::Kind::createFile: return QColor(0x28, 0xa7, 0x45);
    case FileOp::Kind::rename:
    case FileOp::Kind::move: return QColor(0x1f, 0x6f, 0xeb);
    case FileOp::Kind::copy: return QColor(0x17, 0x9c, 0xa8);
    case FileOp::Kind::trash: return QColor(0xd9, 0x30, 0x25);
    case FileOp::Kind::setTags:
    case FileOp::Kind::addTags: return QColor(0x8e, 0x44, 0xc9);
    }
    return {};
}

QColor blockedColor()
{
    return QColor(0xd9, 0x30, 0x25);
}

// Headers and items alike are two lines high (an item's second line holds its issue), so the
// list can lay out only the rows in sight.
class PlanRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int itemIndent = 22;

    // The height ignores the index, which setUniformItemSizes on the list relies on. With a font
    // 16 pixels high a row is 16 * 2 + 8 = 40 pixels.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {200, option.fontMetrics.height() * 2 + 8};
    }

    // Where the checkbox sits, for paint and editorEvent alike, so the clickable spot cannot drift
    // from the drawn one. A header's box starts 6 pixels in, an item's 28. It is centred on the
    // first text line: with a line of 20 and a box of 16 it starts 4 + 2 = 6 pixels below the
    // row's top.
    QRect checkRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
        const bool header = index.data(PlanReviewModel::IsHeaderRole).toBool();
        const int left = option.rect.left() + 6 + (header ? 0 : itemIndent);
        const int lineHeight = option.fontMetrics.height() + 4;
        return {left, option.rect.top() + 4 + (lineHeight - size) / 2, size, size};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QWidget *widget = option.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const bool header = index.data(PlanReviewModel::IsHeaderRole).toBool();
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QString issue = index.data(PlanReviewModel::IssueRole).toString();
        const bool blocked = !header && !issue.isEmpty();
        const QPalette &palette = option.palette;
        // The opacity holds for everything painted up to restore. Being blocked is tested first,
        // so a blocked item looks faded even while its flag is on.
        if (!header)
            painter->setOpacity(blocked ? 0.55 : on ? 1.0 : 0.6);

        QStyleOptionButton check;
        check.rect = checkRect(option, index);
        // State_None adds no bits, so a blocked item's box lacks State_Enabled and the style draws
        // it as disabled.
        check.state = (on ? QStyle::State_On : QStyle::State_Off)
                      | (blocked ? QStyle::State_None : QStyle::State_Enabled);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);

        const int lineHeight = option.fontMetrics.height() + 4;
        // The first text line, from 8 pixels after the box to 7 pixels short of the row's right
        // edge.
        const QRect line(check.rect.right() + 8, option.rect.top() + 4, option.rect.right() - check.rect.right() - 14,
                         lineHeight);
        if (header) {
            const QString id = index.data(PlanReviewModel::GroupIdRole).toString();
            const QColor tint = id == QLatin1String("9trash") ? blockedColor() : palette.color(QPalette::Text);
            const QString icon = index.data(PlanReviewModel::IconRole).toString();
            const int iconSize = option.fontMetrics.height();
            paintSymbol(*painter, icon, QRectF(line.left(), line.top() + 2, iconSize, iconSize), tint);
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            const QFontMetrics metrics(bold);
            const QString count = QString::number(index.data(PlanReviewModel::ItemCountRole).toLongLong());
            // The count's width is set aside before the title is cut, so a long title cannot push
            // the number out of the row.
            const int countWidth = metrics.horizontalAdvance(count) + 8;
            QRect titleRect = line.adjusted(iconSize + 6, 0, -countWidth, 0);
            // Cut on the left, because a destination title tells most at its end: the last folder
            // stays readable.
            const QString title = metrics.elidedText(index.data().toString(), Qt::ElideLeft, titleRect.width());
            painter->setPen(tint);
            painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
            painter->setPen(palette.color(QPalette::PlaceholderText));
            // The count follows the title as drawn, not the right edge, so it is placed from the
            // width of the cut text.
            const int titleEnd = titleRect.left() + metrics.horizontalAdvance(title) + 6;
            painter->drawText(QRect(titleEnd, line.top(), countWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              count);
            painter->restore();
            return;
        }

        // The badge: the verb on a capsule of its colour.
        const QColor color = opColor(FileOp::Kind(index.data(PlanReviewModel::OpKindRole).toInt()));
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.85);
        small.setBold(true);
        const QFontMetrics smallMetrics(small);
        const QString verb = index.data(PlanReviewModel::VerbRole).toString();
        // The capsule leaves 5 pixels on each side of the verb and is centred in the line: with a
        // line of 20 and small text of 14 it is 16 high and starts 2 down. Half its height as
        // corner radius makes the ends round.
        const QRect badge(line.left(), line.top() + (line.height() - smallMetrics.height() - 2) / 2,
                          smallMetrics.horizontalAdvance(verb) + 10, smallMetrics.height() + 2);
        QColor fill = color;
        fill.setAlphaF(0.16f);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        painter->setFont(small);
        painter->setPen(color);
        painter->drawText(badge, Qt::AlignCenter, verb);

        // Primary text, then an arrow and the secondary text, each cut in the middle.
        painter->setFont(option.font);
        const QFontMetrics &metrics = option.fontMetrics;
        const QRect texts = line.adjusted(badge.width() + 8, 0, 0, 0);
        const QVariant secondaryValue = index.data(PlanReviewModel::SecondaryRole);
        const QString arrow = QStringLiteral(" \u2192 ");
        const int arrowWidth = secondaryValue.isValid() ? metrics.horizontalAdvance(arrow) : 0;
        // With a second text the primary may take at most half of what the arrow leaves: 400
        // pixels and an arrow of 20 give 190. Without one it has the full width.
        const int half = secondaryValue.isValid() ? (texts.width() - arrowWidth) / 2 : texts.width();
        QString primary = index.data().toString();
        if (metrics.horizontalAdvance(primary) > half)
            primary = metrics.elidedText(primary, Qt::ElideMiddle, half);
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, primary);
        if (secondaryValue.isValid()) {
            int x = texts.left() + metrics.horizontalAdvance(primary);
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(QRect(x, texts.top(), arrowWidth, texts.height()), Qt::AlignCenter, arrow);
            x += arrowWidth;
            QFont medium = option.font;
            medium.setWeight(QFont::Medium);
            painter->setFont(medium);
            const QFontMetrics mediumMetrics(medium);
            // The second text gets all the space the primary left over, not just its half. In the
            // example above, a primary of 60 pixels leaves it about 320. It is measured in the
            // medium weight it is drawn with, as the normal font's widths would cut at the wrong
            // place.
            const QString secondary =
                mediumMetrics.elidedText(secondaryValue.toString(), Qt::ElideMiddle, texts.right() - x);
            painter->setPen(palette.color(QPalette::Text));
            painter->drawText(QRect(x, texts.top(), texts.right() - x, texts.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              secondary);
        }
        if (blocked) {
            QFont caption = option.font;
            caption.setPointSizeF(option.font.pointSizeF() * 0.9);
            painter->setFont(caption);
            painter->setPen(blockedColor());
            // The issue takes the rest of the row under the first line. In a 40 pixel row that
            // line ends at pixel 23, which leaves 14 pixels from pixel 24 on.
            const QRect issueRect(texts.left(), line.bottom() + 1, texts.width(), option.rect.bottom() - line.bottom() - 2);
            painter->drawText(issueRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(caption).elidedText(issue, Qt::ElideRight, issueRect.width()));
        }
        painter->restore();
    }

    // Replaces the base class's handling altogether, so toggling happens only by the rules here
    // and always goes through the model's setData.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The target reaches 4 pixels beyond the box on every side, so a 16 pixel box accepts
            // clicks in a 24 pixel square.
            toggle = mouse->button() == Qt::LeftButton
                     && checkRect(option, index).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) {
            // Presses and double-clicks on the box are consumed without toggling, and the release
            // alone does the switching. A double-click has two releases and so toggles twice,
            // ending where it began. Elsewhere in the row the event is left to the view.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            return checkRect(option, index).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
        }
        if (!toggle)
            return false;
        // A header reads as checked when any of its items is on, so a click on a partly
        // switched-on section first turns it off and the next click turns it on.
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

QPushButton *linkButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so Enter would press one that has the focus.
    // Turning that off here and for Cancel keeps Enter for Apply, the default button.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 2px 6px; }"));
    return button;
}

} // namespace

// The model is a child of the sheet and gets the plan to copy; the sheet itself keeps just the id,
// to recognise the plan again at the agent.
PlanReviewSheet::PlanReviewSheet(const Plan &plan, PaneAgent &agent, QWidget *parent)
    : QDialog(parent)
    , m_agent(&agent)
    , m_planId(plan.id)
    , m_model(new PlanReviewModel(plan, Paths::homeFolder(), this))
{
    registerAssistantGlyphs();
    setObjectName(QStringLiteral("planReviewSheet"));
    setWindowTitle(QStringLiteral("Review Velto's plan"));
    setFixedSize(680, 560);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *sparkles = new PlainLabel(this);
    sparkles->setPixmap(symbolIcon(QStringLiteral("velto-sparkles"), 20, palette().color(QPalette::Highlight)).pixmap(20, 20));
    auto *title = new PlainLabel(QStringLiteral("Review Velto's plan"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_all = linkButton(QStringLiteral("All"), this);
    m_none = linkButton(QStringLiteral("None"), this);
    header->addWidget(sparkles);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_all);
    header->addWidget(m_none);
    column->addLayout(header);

    // The model's words: plain text, and no more of them than four lines can show.
    auto *summary = new PlainLabel(shortenedText(plan.summary, shownSummaryCharacters), this);
    summary->setObjectName(QStringLiteral("planSummary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Four lines of text plus 2 pixels: a line spacing of 17 gives 70.
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 4 + 2);
    summary->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(summary);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(6);
    m_count = new PlainLabel(this);
    m_count->setObjectName(QStringLiteral("planCount"));
    QFont countFont = m_count->font();
    countFont.setWeight(QFont::Medium);
    m_count->setFont(countFont);
    m_blocked = new PlainLabel(this);
    m_blocked->setObjectName(QStringLiteral("planBlocked"));
    m_blocked->setStyleSheet(QStringLiteral("color: #d9822b;"));
    counts->addWidget(m_count);
    counts->addWidget(m_blocked);
    counts->addStretch();
    column->addLayout(counts);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("planList"));
    // Lets the view measure one row and use that size for all, instead of asking for every row of
    // a long plan.
    m_list->setUniformItemSizes(true);
    m_list->setMinimumHeight(280);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // setItemDelegate does not take ownership, so the list is also made the delegate's parent and
    // deletes it.
    m_list->setItemDelegate(new PlanRowDelegate(m_list));
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);

    auto *note = new PlainLabel(QStringLiteral("Nothing is deleted: Trash is used, and Ctrl+Z undoes the whole plan. Existing "
                                           "files are never overwritten; clashes get a new name."),
                            this);
    note->setWordWrap(true);
    QFont noteFont = note->font();
    noteFont.setPointSizeF(noteFont.pointSizeF() * 0.9);
    note->setFont(noteFont);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);

    auto *footer = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_apply = new QPushButton(this);
    m_apply->setObjectName(QStringLiteral("planApply"));
    m_apply->setDefault(true);
    footer->addStretch();
    footer->addWidget(m_cancel);
    footer->addWidget(m_apply);
    column->addLayout(footer);

    connect(m_all, &QPushButton::clicked, m_model, &PlanReviewModel::selectAll);
    connect(m_none, &QPushButton::clicked, m_model, &PlanReviewModel::selectNone);
    connect(m_cancel, &QPushButton::clicked, this, &PlanReviewSheet::cancel);
    connect(m_apply, &QPushButton::clicked, this, &PlanReviewSheet::apply);
    connect(m_model, &PlanReviewModel::ready, this, &PlanReviewSheet::refresh);
    connect(m_model, &PlanReviewModel::switchesChanged, this, &PlanReviewSheet::refresh);
    // Fills labels and buttons before the first signal; until the model is ready the count reads
    // "Preparing…".
    refresh();
}

// Sets every changing label and button from the model and m_applying alone, so it can run after
// any change, in any order.
void PlanReviewSheet::refresh()
{
    const bool ready = m_model->isReady();
    m_count->setText(ready ? m_model->countSummary() : QStringLiteral("Preparing\u2026"));
    const qsizetype blocked = ready ? m_model->blockedCount() : 0;
    m_blocked->setVisible(blocked > 0);
    m_blocked->setText(QStringLiteral("\u26A0 %1 blocked").arg(blocked));
    m_apply->setText(PlanReview::applyTitle(m_model->applicableCount(), m_applying));
    m_apply->setEnabled(!m_applying && m_model->applicableCount() > 0);
    m_cancel->setEnabled(!m_applying);
    m_all->setEnabled(!m_applying && ready);
    m_none->setEnabled(!m_applying && ready);
    // With the list and both link buttons locked, the switches on screen stay as they were when
    // the plan was handed on.
    m_list->setEnabled(!m_applying);
}

// False when the agent is gone, has no pending plan or holds a different one, so a sheet left open
// cannot decide about a later plan.
bool PlanReviewSheet::planStillPending() const
{
    const Plan *pending = m_agent ? m_agent->pendingPlan() : nullptr;
    return pending && pending->id == m_planId;
}

void PlanReviewSheet::apply()
{
    if (m_applying || m_model->applicableCount() == 0 || !planStillPending())
        return;
    // Set before the agent is called, so that an apply or cancel arriving during applyPlan returns
    // at its first check.
    m_applying = true;
    refresh();
    m_agent->applyPlan(m_model->reviewedPlan());
}

void PlanReviewSheet::cancel()
{
    if (m_applying)
        return;
    // A pending plan is declined through the agent and the dialog is not closed here. Only when
    // this plan is no longer pending does the sheet close itself.
    if (planStillPending())
        m_agent->resolvePlan(false, std::nullopt);
    else
        QDialog::reject();
}

void PlanReviewSheet::reject()
{
    // Once the plan is settled the sheet may close even though m_applying is still set. While it
    // is pending and being applied, cancel returns at once and the sheet stays open. Both
    // functions call QDialog::reject by its full name, since a plain reject() in cancel would lead
    // back here.
    if (!planStillPending()) {
        QDialog::reject();
        return;
    }
    // Escape and the window's close button: Cancel, unless the plan is being applied.
    cancel();
}
