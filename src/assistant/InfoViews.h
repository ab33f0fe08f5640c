#pragma once

#include "assistant/InfoRows.h"
#include "core/FileItem.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class AISettings;
class QAbstractButton;
class BrowserState;
class ItemDetails;
class QGridLayout;
class MarkdownTextView;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
struct PreviewData;

// The Info tab's description of one item: the selected item, or the folder shown when
// nothing is selected. Its own state (size, summary, origin) lives in ItemDetails and starts
// empty for every new item: the Info tab makes a new ItemInfo whenever the path changes.
// Main thread; the state and the settings outlive it.
class ItemInfo : public QScrollArea
{
    Q_OBJECT

public:
    ItemInfo(BrowserState *state, AISettings *ai, const QString &path, const std::optional<FileItem> &known,
             QWidget *parent = nullptr);
    ~ItemInfo() override;

    const QString &path() const;
    // A fresh snapshot of the same item (after a listing reload).
    void setKnownItem(const std::optional<FileItem> &known);
    ItemDetails &details() const { return *m_details; }

    QString nameText() const;
    // The value shown beside `label` ("Kind", "Size", "From" …); empty when the row is hidden.
    QString fact(const QString &label) const;
    // The summary shown, without its marks; empty while none is shown.
    QString summaryText() const;
    MarkdownTextView *summaryView() const { return m_summary; }
    QPushButton *summarizeButton() const { return m_summarize; }
    QToolButton *tagButton(TagColor color) const;
    // What the preview shows: "picture", "text", "icon", or empty before the item is known.
    QString previewShows() const { return m_previewShows; }

    static constexpr int previewHeight = 220;

private:
    void refresh();
    void startPreview();
    void takePreview(const PreviewData &data);
    void toggleTag(TagColor color, bool has);
    QLabel *addFact(const QString &label);

    QPointer<BrowserState> m_state;
    QPointer<AISettings> m_ai;
    ItemDetails *m_details = nullptr;
    QLabel *m_preview = nullptr;
    QString m_previewShows;
    QFutureWatcher<PreviewData> *m_previewRead = nullptr;
    QLabel *m_name = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QPair<QString, QLabel *>> m_facts;
    QLabel *m_storageIcon = nullptr;
    QList<QToolButton *> m_tagButtons;
    QLabel *m_otherTags = nullptr;
    QPushButton *m_summarize = nullptr;
    QWidget *m_reading = nullptr;
    MarkdownTextView *m_summary = nullptr;
    QPushButton *m_reveal = nullptr;
};

// The Info tab's summary of several selected items: their count, the size of the files
// among them, the most frequent kinds and four actions. Main thread.
class MultiInfo : public QScrollArea
{
    Q_OBJECT

public:
    explicit MultiInfo(BrowserState *state, QWidget *parent = nullptr);

    QString countText() const;
    QString totalText() const;
    // "kind: count" per listed kind, in order.
    QStringList kindRows() const;
    QPushButton *button(const QString &title) const;

    void refresh();

private:
    QPointer<BrowserState> m_state;
    QLabel *m_count = nullptr;
    QLabel *m_total = nullptr;
    QVBoxLayout *m_kinds = nullptr;
    QList<QPushButton *> m_buttons;
};

// The Info tab's summary of a result list: where its results are stored, one clickable row
// per storage place with a usage bar; a click shows only that place's results. Main thread.
class ResultsInfo : public QScrollArea
{
    Q_OBJECT

public:
    explicit ResultsInfo(BrowserState *state, QWidget *parent = nullptr);

    QString headerText() const;
    QList<QAbstractButton *> rowButtons() const;

    void refresh();

private:
    QPointer<BrowserState> m_state;
    QLabel *m_title = nullptr;
    QLabel *m_header = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QAbstractButton *> m_rowButtons;
};
