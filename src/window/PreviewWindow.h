#pragma once

#include "core/PreviewContent.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

#include <optional>

class MediaPreview;
class PreviewImageView;
class PreviewPanel;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;
class QToolButton;

// The preview panel's window: a tool window over the browser with the item's name, "2 of 3"
// and arrows to step when it shows several items, and one page for what the item is:
// a picture, a PDF page with page arrows, text or Markdown (the first 1 MB), a player for
// audio and video (it never starts by itself), or the item's facts (a folder's count and
// size, a file that cannot be shown).
//
// Everything is read by the panel's loader off the main thread. Each load carries a ticket;
// a result whose ticket is no longer the newest (the panel moved on to another item or page)
// is dropped, and the superseded load is cancelled (a folder count stops). Keys go to the
// panel (PreviewPanel::handlePanelKey) first; the pages never take the keyboard.
// Main thread; made and owned by PreviewPanel.
class PreviewWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Page { loading, picture, pdf, text, markdown, media, facts };

    explicit PreviewWindow(PreviewPanel &panel);
    ~PreviewWindow() override;

    // Shows items[index]; reads it again only when that item is not the one shown.
    void setItems(const QStringList &items, int index);
    // Opens the window over `near`'s window and gives it the keyboard.
    void present(QWidget *near);
    // Steps through the items (wrapping around), as Left and Right do.
    void step(int delta);
    // Draws another page of the PDF shown.
    void showPdfPage(int page);

    QString currentPath() const { return m_items.value(m_index); }
    int index() const { return m_index; }
    Page page() const { return m_page; }
    // What the window shows; none while the item is still read.
    const std::optional<PreviewData> &shown() const { return m_shown; }
    // The line under a folder's or file's facts ("12 items, 4.5 MB", "Counting…").
    QString factsDetail() const;
    MediaPreview *media() const { return m_media; }
    // How long a load may take before the window says the item is taking too long (the
    // answer still shows when it comes).
    static constexpr int defaultPatienceMs = 10'000;
    void setPatience(int ms) { m_patienceMs = ms; }

Q_SIGNALS:
    // Another item or page is shown (also the loading page).
    void shownChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load(int pdfPage);
    void take(int ticket, const PreviewData &data);
    void display(const PreviewData &data);
    void showFacts(const PreviewData &data);
    // "MP3 audio — 4.2 MB": the item's kind and size.
    static QString factsLine(const PreviewData &data);
    void setPage(Page page);
    void updateHeader();
    void stopLoading();
    int pixels() const;

    PreviewPanel &m_panel;
    QStringList m_items;
    int m_index = 0;
    QString m_loadedPath; // the item the newest load is for
    int m_ticket = 0;
    QPointer<QFutureWatcher<PreviewData>> m_watcher;
    std::optional<PreviewData> m_shown;
    Page m_page = Page::loading;
    int m_patienceMs = defaultPatienceMs;

    QLabel *m_title = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    PreviewImageView *m_picture = nullptr;
    QWidget *m_pdf = nullptr;
    PreviewImageView *m_pdfPage = nullptr;
    QToolButton *m_pagePrevious = nullptr;
    QToolButton *m_pageNext = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QTextBrowser *m_markdown = nullptr;
    QLabel *m_textNote = nullptr;
    QWidget *m_facts = nullptr;
    QLabel *m_factsIcon = nullptr;
    QLabel *m_factsName = nullptr;
    QLabel *m_factsKind = nullptr;
    QLabel *m_factsDetail = nullptr;
    MediaPreview *m_media = nullptr; // made for the first audio or video
};
