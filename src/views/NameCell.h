#pragma once

#include "core/FileItem.h"

#include <QIcon>
#include <QPixmap>
#include <QRect>

#include <optional>

class QFontMetrics;
class QPainter;
class QStyleOptionViewItem;
struct Storage;

// What the Name column shows of one item, painted (rows never get widgets):
//
//   [icon 18×18] 6 [name, cut in the middle                        ]
//                  [storage icon 11] 4 [trail, cut at its start] ← result lists only
//
// The icon is the item's thumbnail when one is loaded (images and PDFs, made at 36 pixels
// off the main thread by IconCache), else its icon. The name is drawn at half opacity for a
// hidden item and for one cut to the clipboard. The second line, the storage trail, names
// the item's folder relative to its storage place. Main thread.
namespace NameCell {

constexpr int iconSize = 18;
constexpr int thumbnailSize = 36;
constexpr int spacing = 6;
constexpr int padding = 4;
constexpr int trailIconSize = 11;
constexpr int trailSpacing = 4;
constexpr int trailPointSize = 10;

struct Content
{
    QString name;
    QIcon icon;
    std::optional<QPixmap> thumbnail;
    bool dimmed = false;
    bool showPath = false;
    QString trail;
    QIcon storageIcon;
};

struct Layout
{
    QRect icon;
    QRect name;
    QRect trailIcon;
    QRect trailText;
};

// `content` is the cell without the tree indent.
Layout layout(const QRect &content, bool showPath, const QFontMetrics &metrics);
void paint(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const Content &cell);
// One line, or two in a result list.
int rowHeight(const QFontMetrics &metrics, bool showPath);
// Images and PDFs, when the content type is known; nothing else ever costs a thumbnail.
bool wantsThumbnail(const FileItem &item);
// The trail's tooltip: the place's name, ": ", and the item's folder with the home folder as "~".
QString trailToolTip(const Storage &storage, const QString &itemPath);

} // namespace NameCell
