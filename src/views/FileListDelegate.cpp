/*
 * Draws list rows in two layers: the style paints the background, selection and focus from an
 * option stripped of text and icon, then the column's own content goes on top. The row index leads
 * to a FileItem in the view's model, while depth, chevron angle, thumbnail, dimming and drop row
 * are asked of the view at paint time. Tooltips repeat the painting geometry to find what lies
 * under the pointer, so a change to a rectangle in paint() needs the same change in helpEvent().
 * The rename editor is placed here, but its text never passes through the model.
 */
#include "views/FileListDelegate.h"

#include "browser/ArrangedItemsModel.h"
#include "browser/BrowserState.h"
#include "core/Storage.h"
#include "platform/FileNames.h"
#include "views/FileListView.h"
#include "views/NameCell.h"
#include "views/RenameField.h"
#include "views/TagDots.h"
#include "views/TreeIndent.h"
#include "widgets/PlainToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// A package is a directory on disk but counts as a file here, so it gets neither a chevron nor the
// chevron's tooltip.
bool isFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

} // namespace

FileListDelegate::FileListDelegate(FileListView &view)
    : QStyledItemDelegate(&view)
    , m_view(view)
{
}

void FileListDelegate::paintGroupHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    painter->save();
    // The band is filled first, so the title stands on the plain window colour whatever was there
    // before. The 70% alpha then applies to the text alone.
    QColor band = option.palette.color(QPalette::Window);
    painter->fillRect(option.rect, band);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    QColor text = option.palette.color(QPalette::Text);
    text.setAlphaF(0.7);
    painter->setPen(text);
    const QRect textRect = option.rect.adjusted(NameCell::padding + 2, 0, -NameCell::padding, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    painter->restore();
}

void FileListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ArrangedItemsModel *model = m_view.itemsModel();
    // Headers are handled before anything asks for model->item(): a header row stands for a group,
    // not for a FileItem.
    if (model->isGroupHeader(index.row())) {
        paintGroupHeader(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the row's background, selection and focus; the content is ours.
    const QString text = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const FileItem &item = model->item(index.row());
    const QRect cell = option.rect;
    // dropRow() is -1 when no folder row is the target, which equals no row. The test comes before
    // the column switch, so the frame is drawn in whichever column is being painted.
    if (index.row() == m_view.dropRow()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        // A pen 2 wide straddles its line by 1 on either side. Moving the rectangle in by 1 keeps
        // the stroke between 0 and 2 from the cell's edge, so it does not spill into neighbouring
        // cells.
        painter->drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
        painter->restore();
    }

    switch (index.column()) {
    case ArrangedItemsModel::nameColumn: {
        if (m_view.isTree() && isFolder(item)) {
            TreeIndent::paintChevron(painter, TreeIndent::disclosureRect(cell, m_view.depthOf(item.path())),
                                     m_view.chevronAngle(item.path()), option.palette);
        }
        NameCell::Content content;
        content.name = FileNames::shown(item.name); // drawn, never used as a path
        content.icon = index.data(Qt::DecorationRole).value<QIcon>();
        // This call can start a load: the view answers with what it has and repaints the cell when
        // the picture arrives.
        content.thumbnail = m_view.thumbnail(item);
        content.dimmed = m_view.isDimmed(item);
        content.showPath = m_view.showsPath();
        // Storage is classified just for lists that show paths; other lists skip that work at each
        // paint. The services' own classifier takes precedence over Storage::classify when one is
        // set, and helpEvent() makes the same choice so that tooltip and trail agree.
        if (content.showPath) {
            const BrowserServices &services = m_view.state().services();
            const Storage storage = services.classifyStorage ? services.classifyStorage(item.path())
                                                             : Storage::classify(item.path());
            content.trail = storage.trail(item.path());
            content.storageIcon = storage.icon();
        }
        // Gets opt, whose text and icon are already cleared, and the rectangle after the tree
        // indent.
        NameCell::paint(painter, opt, m_view.nameContentRect(cell, item), content);
        return;
    }
    case ArrangedItemsModel::tagsColumn:
        TagDots::paint(painter, cell.adjusted(NameCell::padding, 0, 0, 0), item.tags, option.palette);
        return;
    default: {
        const bool selected = option.state & QStyle::State_Selected;
        // Text follows the window's active state, so it matches the selection colour the style has
        // drawn for an active or inactive window.
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        QColor colour = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        if (!selected)
            colour.setAlphaF(0.6); // the secondary label colour
        painter->save();
        painter->setPen(colour);
        painter->setFont(option.font);
        const QRect textRect = cell.adjusted(NameCell::padding, 0, -NameCell::padding, 0);
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->drawText(textRect, alignment, option.fontMetrics.elidedText(text, Qt::ElideMiddle, textRect.width()));
        painter->restore();
        return;
    }
    }
}

// The height depends on the font and on whether paths are shown, not on the row, as the view's
// uniform row heights require. A column outside the known list gets a width of 100.
QSize FileListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int column = index.column();
    const int width = column >= 0 && column < ListColumns::all().size() ? ListColumns::all().at(column).idealWidth : 100;
    return {width, NameCell::rowHeight(option.fontMetrics, m_view.showsPath())};
}

QWidget *FileListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return new RenameField(m_view.itemsModel()->item(index.row()), m_view.state(), parent);
}

void FileListDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
    // The field keeps what is typed; a reload of the row must not overwrite it.
}

void FileListDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The field commits through the pane, never into the model.
}

void FileListDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const FileItem &item = m_view.itemsModel()->item(index.row());
    const QRect content = m_view.nameContentRect(option.rect, item);
    // The same layout that places the painted name places the field, so the text does not jump
    // when renaming starts.
    NameCell::Layout at = NameCell::layout(content, false, option.fontMetrics);
    const int height = std::min(option.rect.height(), editor->sizeHint().height());
    // The field starts 3 to the left of the name and is 3 wider, so its right edge stays at the
    // name's. It is centred vertically: a field 20 high in a row of 24 starts 2 below the top. A
    // name 40 wide gives 43, which the minimum raises to 60.
    editor->setGeometry(at.name.left() - 3, option.rect.top() + (option.rect.height() - height) / 2,
                        std::max(60, at.name.width() + 3), height);
}

bool FileListDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The rename field commits and cancels through the pane itself; the item view's editor
    // rules (commit into the model, close on focus loss) do not apply to it.
    if (qobject_cast<RenameField *>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

bool FileListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    // Other help events, invalid indexes and group headers go to the base class; past this point
    // the row has an item.
    if (event->type() != QEvent::ToolTip || !index.isValid() || m_view.itemsModel()->isGroupHeader(index.row()))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const FileItem &item = m_view.itemsModel()->item(index.row());
    const QRect cell = option.rect;
    std::optional<QString> tip;
    if (index.column() == ArrangedItemsModel::nameColumn) {
        if (m_view.isTree() && isFolder(item)
            && TreeIndent::disclosureRect(cell, m_view.depthOf(item.path())).contains(event->pos())) {
            tip = TreeIndent::disclosureToolTip();
        } else if (m_view.showsPath()) {
            const NameCell::Layout at = NameCell::layout(m_view.nameContentRect(cell, item), true, option.fontMetrics);
            // The icon and the text of the trail count as one target, including the gap between
            // them.
            if (at.trailIcon.united(at.trailText).contains(event->pos())) {
                const BrowserServices &services = m_view.state().services();
                const Storage storage = services.classifyStorage ? services.classifyStorage(item.path())
                                                                 : Storage::classify(item.path());
                tip = NameCell::trailToolTip(storage, item.path());
            }
        }
    } else if (index.column() == ArrangedItemsModel::tagsColumn) {
        tip = TagDots::tagAt(cell.adjusted(NameCell::padding, 0, 0, 0), item.tags, event->pos());
    }
    // Nothing under the pointer has a tip, so one still showing from a neighbouring spot is
    // hidden. Returning true marks the event as handled either way.
    if (!tip) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), plainToolTip(*tip), view);
    return true;
}
