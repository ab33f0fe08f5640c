#pragma once

#include "core/Storage.h"
#include "widgets/PlainLabel.h"

// A storage place's icon in a square of `size` pixels, with the place's name as its
// tooltip: 14 in the storage filter bar, 11 in the trail of a result. Main thread.
class StorageIcon : public PlainLabel
{
    Q_OBJECT

public:
    StorageIcon(const Storage &storage, int size, QWidget *parent = nullptr);

    void setStorage(const Storage &storage);
    const Storage &storage() const { return m_storage; }

private:
    void refresh();

    Storage m_storage;
    int m_size;
};
