/*
 * Measures and draws one cell of the Name column, with an optional second line for the storage
 * trail. The row height and the rectangles come from the same font measurements, so a change to
 * one must be matched in the other. Painting asks for the rectangles first and then draws the
 * picture, the name and the trail into them. Separate helpers decide which items deserve a
 * thumbnail and word the trail's tooltip.
 */
#include "views/NameCell.h"

#include "core/Storage.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace NameCell {

namespace {

QFont trailFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(trailPointSize);
    return font;
}

} // namespace

int rowHeight(const QFontMetrics &metrics, bool showPath)
{
    const int line = std::max(iconSize, metrics.height()) + 6;
    if (!showPath)
        return line;
    // The 8 spare pixels end up as 4 above and 4 below, since layout centres the two lines
    // together.
    return metrics.height() + QFontMetrics(trailFont(QFont())).height() + 8;
}

Layout layout(const QRect &content, bool showPath, const QFontMetrics &metrics)
{
    Layout at;
    at.icon = QRect(content.left() + padding, content.top() + (content.height() - iconSize) / 2, iconSize, iconSize);
    // QRect::right() is the last pixel inside, hence the + 1. In a cell 200 wide starting at 0,
    // the icon covers 4 to 21, the name starts at 28 and is 168 wide, leaving 4 pixels on the
    // right. A cell too narrow gets width 0, not a negative one.
    const int left = at.icon.right() + 1 + spacing;
    const int width = std::max(0, content.right() - padding - left + 1);
    if (!showPath) {
        at.name = QRect(left, content.top(), width, content.height());
        // The two trail rectangles stay empty here, so they may be used only when showPath is set.
        return at;
    }
    const int nameHeight = metrics.height();
    const int trailHeight = QFontMetrics(trailFont(QFont())).height();
    const int top = content.top() + (content.height() - nameHeight - trailHeight) / 2;
    at.name = QRect(left, top, width, nameHeight);
    at.trailIcon = QRect(left, top + nameHeight + (trailHeight - trailIconSize) / 2, trailIconSize, trailIconSize);
    const int textLeft = at.trailIcon.right() + 1 + trailSpacing;
    at.trailText = QRect(textLeft, top + nameHeight, std::max(0, content.right() - padding - textLeft + 1), trailHeight);
    return at;
}

void paint(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const Content &cell)
{
    const Layout at = layout(content, cell.showPath, option.fontMetrics);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->save();
    if (cell.thumbnail && !cell.thumbnail->isNull()) {
        // Scaled to fit, aspect kept, centred in the icon square.
        const QSize size = cell.thumbnail->deviceIndependentSize().toSize().scaled(at.icon.size(), Qt::KeepAspectRatio);
        const QRect target(at.icon.left() + (at.icon.width() - size.width()) / 2,
                           at.icon.top() + (at.icon.height() - size.height()) / 2, size.width(), size.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, *cell.thumbnail);
    } else {
        cell.icon.paint(painter, at.icon, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    }

    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setPen(text);
    painter->setFont(option.font);
    // Only the name fades: the picture is already drawn, and the opacity is put back before the
    // trail.
    if (cell.dimmed)
        painter->setOpacity(0.5);
    painter->drawText(at.name, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(cell.name, Qt::ElideMiddle, at.name.width()));
    painter->setOpacity(1.0);

    if (cell.showPath) {
        cell.storageIcon.paint(painter, at.trailIcon);
        // The trail is shortened with the metrics of the font it is drawn in, not with those of
        // the name.
        const QFont font = trailFont(option.font);
        QColor secondary = text;
        secondary.setAlphaF(selected ? 0.85 : 0.6);
        painter->setPen(secondary);
        painter->setFont(font);
        painter->drawText(at.trailText, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(cell.trail, Qt::ElideLeft, at.trailText.width()));
    }
    painter->restore();
}

bool wantsThumbnail(const FileItem &item)
{
    if (!item.contentType || item.isDirectory)
        return false;
    // The prefix settles most images without a MIME database lookup; the ancestors below catch
    // types that derive from an image type under another prefix.
    if (item.contentType->startsWith(QLatin1String("image/")))
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForName(*item.contentType);
    if (!type.isValid())
        return false;
    if (type.inherits(QStringLiteral("application/pdf")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [](const QString &name) { return name.startsWith(QLatin1String("image/")); });
}

QString trailToolTip(const Storage &storage, const QString &itemPath)
{
    // QFileInfo::path() works on the string alone, so the item need not exist.
    return storage.name + QStringLiteral(": ") + Paths::abbreviatedWithTilde(QFileInfo(itemPath).path());
}

} // namespace NameCell
