/*
 * Shows a download button beside an item that exists only in the cloud and takes itself out of
 * sight for other items. The constructor and setItem() both end in refresh(), which must follow
 * any change of the item.
 */
#include "views/CloudBadge.h"

#include "core/CloudItems.h"
#include "core/Storage.h"
#include "platform/IconTheme.h"

CloudBadge::CloudBadge(const FileItem &item, BrowserState *state, QWidget *parent)
    : QToolButton(parent)
    , m_item(item)
    , m_state(state)
{
    setAutoRaise(true);
    setIconSize(QSize(11, 11));
    // Reads the item at the time of the click, so a badge given another item by setItem()
    // downloads that one.
    connect(this, &QToolButton::clicked, this, [this] { downloadCloudItems({m_item.path}, m_state); });
    refresh();
}

void CloudBadge::setItem(const FileItem &item)
{
    m_item = item;
    refresh();
}

QSize CloudBadge::sizeHint() const
{
    return m_item.isCloudOnly ? QToolButton::sizeHint() : QSize(0, 0);
}

void CloudBadge::refresh()
{
    const bool shown = m_item.isCloudOnly;
    setVisible(shown);
    if (!shown)
        return;
    setIcon(IconTheme::icon({QStringLiteral("folder-download"), QStringLiteral("document-save"),
                             QStringLiteral("go-down")}));
    setToolTip(QStringLiteral("Only in ") + Storage::classify(m_item.path).name
               + QStringLiteral(". Click to download a copy to this computer."));
}
