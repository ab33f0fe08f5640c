/*
 * Builds the assistant's panel and keeps its widgets in step with the MailAssistant it owns. A
 * button or Return in the question field hands a task to the assistant's run; its changed signal,
 * like a change of the AI settings, leads to refresh, which reads the working state, error and
 * answer back and sets the widgets from them. The panel keeps no copy of that state, so refresh
 * can run at any time and as often as needed. Apart from the widgets, mailPageText turns the
 * store's callback into a future.
 */
#include "mail/MailAIPanel.h"

#include "ai/AISettings.h"
#include "assistant/MarkdownTextView.h"
#include "platform/IconTheme.h"
#include "widgets/PlainLabel.h"

#include "mail/MailStore.h"

#include <QApplication>
#include <QPromise>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The text of the selected account's page, for the assistant.
QFuture<QString> mailPageText(MailStore &store)
{
    // QPromise can't be copied, so the callback holds it through a shared pointer, which also
    // keeps it alive after this function returns. If the callback is destroyed without having run,
    // the promise goes with it and the future ends up cancelled instead of waiting forever.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // The result has to be added before finish, because a finished promise takes no more results.
    store.pageText([promise](const QString &text) {
        promise->addResult(text);
        promise->finish();
    });
    // This also works when the callback has already run: the future then comes back finished, with
    // the text in it.
    return promise->future();
}

QString MailAIPanel::note()
{
    return QStringLiteral("Sends only the text visible on this page to the AI. It can't send, delete or change mail.");
}

// The settings are held by reference, here and in the lambda that builds the client, so they must
// outlive the panel. The assistant is a child of the panel and is destroyed with it.
MailAIPanel::MailAIPanel(MailAssistant::PageText pageText, AISettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_assistant(new MailAssistant(
          std::move(pageText), [&settings] { return LLMClient::fromSettings(settings, false); }, this))
    , m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *symbol = new PlainLabel;
    symbol->setPixmap(IconTheme::icon({QStringLiteral("tools-wizard"), QStringLiteral("starred-symbolic"),
                                       QStringLiteral("help-hint")})
                          .pixmap(16, 16));
    auto *title = new PlainLabel(QStringLiteral("Mail Assistant"));
    QFont titleFont = title->font();
    // Comes to just under 13 points: 13 * 0.75 is 9.75, times 1.333 is 12.997.
    titleFont.setPointSizeF(13 * 0.75 * 1.333);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(symbol);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    auto *noteLabel = new PlainLabel(note());
    noteLabel->setWordWrap(true);
    noteLabel->setForegroundRole(QPalette::PlaceholderText);
    QFont small = noteLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    noteLabel->setFont(small);
    layout->addWidget(noteLabel);

    auto *buttons = new QHBoxLayout;
    m_summarize = new QPushButton(QStringLiteral("Summarize"));
    m_draft = new QPushButton(QStringLiteral("Draft Reply"));
    buttons->addWidget(m_summarize);
    buttons->addWidget(m_draft);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_summarize, &QPushButton::clicked, this, [this] { m_assistant->run(MailAssistant::summarizeTask()); });
    connect(m_draft, &QPushButton::clicked, this, [this] { m_assistant->run(MailAssistant::draftReplyTask()); });

    m_question = new QLineEdit;
    m_question->setPlaceholderText(QStringLiteral("Ask about this page…"));
    m_question->setClearButtonEnabled(true);
    connect(m_question, &QLineEdit::returnPressed, this, &MailAIPanel::submitQuestion);
    layout->addWidget(m_question);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *scroll = new QScrollArea;
    // The content follows the width of the viewport, so long lines wrap; with the horizontal bar
    // off they could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as the length of a request isn't known.
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    m_error = new PlainLabel;
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    m_error->setPalette(red);
    m_answer = new MarkdownTextView(false);
    column->addWidget(m_progress);
    column->addWidget(m_error);
    column->addWidget(m_answer);
    column->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_copy->setFlat(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setFont(small);
    connect(m_copy, &QPushButton::clicked, this, &MailAIPanel::copyAnswer);
    layout->addWidget(m_copy, 0, Qt::AlignLeft);

    connect(m_assistant, &MailAssistant::changed, this, &MailAIPanel::refresh);
    // The list deduces a single element type, so a signal added here needs the same signature as
    // the others.
    for (auto changed : {&AISettings::baseURLChanged, &AISettings::modelChanged, &AISettings::apiKeyChanged})
        connect(&settings, changed, this, &MailAIPanel::refresh);
    // No signal has come yet, so this first call sets what is enabled and hides the bar, the
    // error, the answer and Copy where there is nothing to show.
    refresh();
}

void MailAIPanel::refresh()
{
    const bool enabled = !m_assistant->working() && m_settings.isConfigured();
    m_summarize->setEnabled(enabled);
    m_draft->setEnabled(enabled);
    m_question->setEnabled(enabled);
    m_progress->setVisible(m_assistant->working());
    const std::optional<QString> error = m_assistant->error();
    m_error->setText(error.value_or(QString()));
    // Visibility follows the presence of an error, not its text, while the answer below counts as
    // absent when it is empty.
    m_error->setVisible(error.has_value());
    const QString answer = m_assistant->answer();
    m_answer->setText(answer);
    m_answer->setVisible(!answer.isEmpty());
    m_copy->setVisible(!answer.isEmpty());
}

void MailAIPanel::submitQuestion()
{
    const QString question = m_question->text();
    // Return in an empty field starts no request.
    if (question.isEmpty())
        return;
    m_assistant->run(question);
    m_question->clear();
}

void MailAIPanel::copyAnswer()
{
    // Takes the assistant's own string, the one refresh hands to the Markdown view, so any
    // Markdown marks in it are kept.
    QApplication::clipboard()->setText(m_assistant->answer());
}
