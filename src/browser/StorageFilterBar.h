#pragma once

#include "core/Storage.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BrowserState;
class QHBoxLayout;
class QMenu;

// One capsule of the storage filter bar: an optional place icon, a title cut in the middle
// when narrow, and a count on a small capsule of its own. Main thread.
class StorageChip : public QAbstractButton
{
    Q_OBJECT

public:
    // `storage` absent: the "All" chip, without icon and without context menu.
    StorageChip(const std::optional<Storage> &storage, const QString &title, int count, QWidget *parent = nullptr);

    const std::optional<Storage> &storage() const { return m_storage; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The count as written: a plain decimal number, no grouping separators.
    QString countText() const { return QString::number(m_count); }
    // The title as drawn at the chip's present width.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont countFont() const;
    int titleRoom() const;

    std::optional<Storage> m_storage;
    QString m_title;
    int m_count;
    bool m_selected = false;
};

// The thin bar above a result list whose items come from several storage places: one chip
// for all results and one per place with its count; a click narrows the list to a place and
// a second click shows all again. It keeps no state of its own: it draws the pane's
// `storageGroups`, `storageTotal` and `storageFilter` and writes back only `storageFilter`
// (or navigates with `goTo`). The window shows it only for a result list with groups.
// Main thread.
class StorageFilterBar : public QWidget
{
    Q_OBJECT

public:
    explicit StorageFilterBar(BrowserState *state, QWidget *parent = nullptr);

    // The chips in order: "All" first.
    QList<StorageChip *> chips() const;
    // The menu of a place chip: "Show Only <name>", "Open <name>". Owned by the caller.
    std::unique_ptr<QMenu> contextMenu(const Storage &storage);
    // Whether the filter symbol shows its filled, accent-coloured form.
    bool symbolActive() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void chipClicked(StorageChip *chip);

    QPointer<BrowserState> m_state;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_symbol = nullptr;
    QList<StorageChip *> m_chips;
};
