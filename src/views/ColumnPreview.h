#pragma once

#include "core/FileItem.h"
#include "core/PreviewContent.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class BrowserState;
class QGraphicsDropShadowEffect;
class QGridLayout;
class QLabel;
class QPushButton;

// The last column of the column browser: one file (or package) seen close up. At the top its
// picture (an image, a PDF's first page or a video's frame, read by PreviewContent off the
// main thread; the head of a text file in a small box below the icon; a package's item count
// and size), at most 220 by 220 with a soft shadow, else its icon without one; then its name,
// "kind · size", the Created and Modified dates, its tags when it has any, and the buttons
// "Open" and "Preview" (the pane's preview panel).
//
// Every item change starts a new read under a new ticket and cancels the one before; a
// result whose ticket is not the newest, or that is for another item, is dropped, so a slow
// picture never replaces the newer item's. The previous picture stays until the new one
// arrives. Main thread; the state outlives the column.
class ColumnPreview : public QScrollArea
{
    Q_OBJECT

public:
    using Loader = std::function<QFuture<PreviewData>(const PreviewRequest &request)>;

    explicit ColumnPreview(BrowserState &state, QWidget *parent = nullptr);
    ~ColumnPreview() override;

    // Shows `item`; reads it again only when its path or modification time changed.
    void setItem(const FileItem &item);
    const std::optional<FileItem> &item() const { return m_item; }
    // What the picture shows now: the path its result was for, none for the icon.
    const std::optional<QString> &picturePath() const { return m_picturePath; }
    int ticket() const { return m_ticket; }
    // For tests: who reads the item (PreviewContent::start by default).
    void setLoader(Loader loader) { m_loader = std::move(loader); }

    // The texts shown, for tests: name, "kind · size", the detail rows as "Label: value".
    QString nameText() const;
    QString kindText() const;
    QStringList detailRows() const;
    QString noteText() const;

    // The picture's longest side in points; asked at twice that (and the screen's scale).
    static constexpr int pictureSize = 220;

private:
    void take(int ticket, const PreviewData &data);
    void showIcon();
    void stopLoading();

    BrowserState &m_state;
    std::optional<FileItem> m_item;
    std::optional<QString> m_picturePath;
    int m_ticket = 0;
    QPointer<QFutureWatcher<PreviewData>> m_watcher;
    Loader m_loader;

    QLabel *m_picture = nullptr;
    QGraphicsDropShadowEffect *m_shadow = nullptr;
    QLabel *m_textHead = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_note = nullptr;
    QGridLayout *m_details = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_previewButton = nullptr;
};
