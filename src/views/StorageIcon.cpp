/*
 * Shows a storage place's icon and name in a fixed square and renders them again only when a
 * different place is set.
 */
#include "views/StorageIcon.h"

#include "widgets/PlainToolTip.h"

StorageIcon::StorageIcon(const Storage &storage, int size, QWidget *parent)
    : PlainLabel(parent)
    , m_storage(storage)
    , m_size(size)
{
    setFixedSize(size, size);
    setAlignment(Qt::AlignCenter);
    refresh();
}

void StorageIcon::setStorage(const Storage &storage)
{
    if (storage == m_storage)
        return;
    m_storage = storage;
    refresh();
}

void StorageIcon::refresh()
{
    // Rendered for the screen's pixel ratio: size 14 at ratio 2 asks for 28 device pixels.
    setPixmap(m_storage.icon().pixmap(QSize(m_size, m_size), devicePixelRatioF()));
    setToolTip(plainToolTip(m_storage.name));
}
