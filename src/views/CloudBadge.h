#pragma once

#include <QToolButton>

#include "core/FileItem.h"

class BrowserState;

// The small download button beside a cloud-only item's name. For any other item (on
// Linux, every item) it stays hidden and takes no space. Main thread.
class CloudBadge : public QToolButton
{
    Q_OBJECT

public:
    CloudBadge(const FileItem &item, BrowserState *state, QWidget *parent = nullptr);

    void setItem(const FileItem &item);
    QSize sizeHint() const override;

private:
    void refresh();

    FileItem m_item;
    BrowserState *m_state;
};
