#pragma once

#include "mail/MailAssistant.h"

#include <QWidget>

class AISettings;
class MailStore;
class MarkdownTextView;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The visible text of the store's selected page (MailStore::pageText) as a future.
QFuture<QString> mailPageText(MailStore &store);

// The mail assistant beside a mail page: "Summarize", "Draft Reply" and a question about the
// page, the answer as Markdown with a Copy link. Its note says what it sends and that it
// never acts on the mail. The buttons and the field are disabled while a request runs and
// while the AI is not set up (asked again whenever the settings change). Hiding it drops
// the answer, the question and the error: its hosts make a new panel each time they show it.
// Main thread.
class MailAIPanel : public QWidget
{
    Q_OBJECT

public:
    // `settings` decides whether the AI is set up and is followed for changes; the client of
    // each request is built from it.
    MailAIPanel(MailAssistant::PageText pageText, AISettings &settings, QWidget *parent = nullptr);

    static QString note();

    MailAssistant &assistant() { return *m_assistant; }
    QLineEdit *questionField() const { return m_question; }
    QPushButton *summarizeButton() const { return m_summarize; }
    QPushButton *draftReplyButton() const { return m_draft; }
    QPushButton *copyButton() const { return m_copy; }
    QLabel *errorLabel() const { return m_error; }
    MarkdownTextView *answerView() const { return m_answer; }

    // The question field's Return: runs the question and empties the field at once.
    void submitQuestion();
    // Puts the answer on the clipboard as plain text.
    void copyAnswer();
    // Asks again whether the AI is set up.
    void refresh();

private:
    MailAssistant *m_assistant = nullptr;
    AISettings &m_settings;
    QPushButton *m_summarize = nullptr;
    QPushButton *m_draft = nullptr;
    QLineEdit *m_question = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_error = nullptr;
    MarkdownTextView *m_answer = nullptr;
    QPushButton *m_copy = nullptr;
};
