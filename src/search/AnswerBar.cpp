#include "search/AnswerBar.h"

#include "assistant/MarkdownTextView.h"

#include "ai/AISettings.h"
#include "browser/BrowserState.h"
#include "platform/IconTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton *plainButton(const QStringList &icon, const QString &tip)
{
    auto *button = new QToolButton;
    button->setIcon(IconTheme::icon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

bool hasRunningStep(const QList<ChatEntry> &transcript)
{
    return std::any_of(transcript.begin(), transcript.end(), [](const ChatEntry &entry) {
        return entry.kind == ChatEntry::Kind::step && entry.state == ChatEntry::StepState::running;
    });
}

} // namespace

AnswerBar::AnswerBar(BrowserState &state, QWidget *over)
    : QFrame(over)
    , m_state(state)
{
    setObjectName(QStringLiteral("answerCard"));
    setStyleSheet(QStringLiteral("QFrame#answerCard { background: palette(base); border: 1px solid rgba(0, 0, 0, 26);"
                                 " border-radius: 14px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 46));
    setGraphicsEffect(shadow);

    m_symbol = plainButton({}, QString());
    m_symbol->setEnabled(false);
    m_question = new QLabel;
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    QFont bold = m_question->font();
    bold.setWeight(QFont::DemiBold);
    m_question->setFont(bold);
    m_stop = plainButton({QStringLiteral("process-stop-symbolic"), QStringLiteral("process-stop")}, QStringLiteral("Stop"));
    m_close = plainButton({QStringLiteral("window-close-symbolic"), QStringLiteral("window-close")}, QStringLiteral("Close"));

    // Painted from Velto's own Markdown reading: the reply's text never reaches a rich-text
    // engine, and its links open only through the handler that shows them first.
    m_answer = new MarkdownTextView(true);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_answer);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_answer->setAutoFillBackground(false);

    m_continue = new QPushButton(QStringLiteral("Continue in Chat"));
    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_copy->setIcon(IconTheme::icon({QStringLiteral("edit-copy-symbolic"), QStringLiteral("edit-copy")}));
    m_continue->setIcon(IconTheme::icon({QStringLiteral("chat-message-new-symbolic"), QStringLiteral("mail-reply-sender")}));
    for (QPushButton *button : {m_continue, m_copy})
        button->setFocusPolicy(Qt::NoFocus);
    m_attribution = new QLabel;
    QFont small = m_attribution->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_attribution->setFont(small);
    m_attribution->setForegroundRole(QPalette::PlaceholderText);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    header->addWidget(m_question, 1);
    header->addWidget(m_stop, 0, Qt::AlignTop);
    header->addWidget(m_close, 0, Qt::AlignTop);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(m_continue);
    footer->addWidget(m_copy);
    footer->addStretch(1);
    footer->addWidget(m_attribution);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_scroll);
    column->addLayout(footer);

    connect(m_close, &QToolButton::clicked, &state, &BrowserState::clearAnswer);
    connect(m_stop, &QToolButton::clicked, &state, [&state] { state.quick().stop(); });
    connect(m_continue, &QPushButton::clicked, &state, &BrowserState::continueInAssistant);
    connect(m_copy, &QPushButton::clicked, this, &AnswerBar::copyAnswer);

    for (auto changed : {&BrowserState::answerQuestionChanged, &BrowserState::localAnswerChanged,
                         &BrowserState::localAnswerWorkingChanged, &BrowserState::answerIsLiveChanged,
                         &BrowserState::answerVolumesChanged})
        connect(&state, changed, this, &AnswerBar::refresh);
    PaneAgent &quick = state.quick();
    connect(&quick, &PaneAgent::entryAppended, this, &AnswerBar::refresh);
    connect(&quick, &PaneAgent::entryChanged, this, &AnswerBar::refresh);
    connect(&quick, &PaneAgent::transcriptReset, this, &AnswerBar::refresh);
    connect(&quick, &PaneAgent::runningChanged, this, &AnswerBar::refresh);
    connect(&quick, &PaneAgent::statusChanged, this, &AnswerBar::refresh);
    over->installEventFilter(this);
    refresh();
}

QString AnswerBar::questionText() const
{
    QString question = m_state.answerQuestion().value_or(QString());
    if (!question.isEmpty())
        question[0] = question.at(0).toUpper();
    return question;
}

QString AnswerBar::answerText() const
{
    QStringList parts;
    if (m_state.localAnswer())
        parts.append(*m_state.localAnswer());
    else if (m_state.localAnswerWorking())
        parts.append(QStringLiteral("Counting files\u2026"));
    const PaneAgent &quick = m_state.quick();
    const QList<ChatEntry> transcript = quick.transcript();
    for (const ChatEntry &entry : transcript) {
        if (entry.kind == ChatEntry::Kind::user || entry.kind == ChatEntry::Kind::step
            || entry.kind == ChatEntry::Kind::todos)
            continue;
        parts.append(entry.text);
    }
    if (quick.isRunning() && !hasRunningStep(transcript))
        parts.append(quick.status().value_or(QStringLiteral("Thinking\u2026")));
    return parts.join(QStringLiteral("\n\n"));
}

QString AnswerBar::attributionText() const
{
    // A count still running is answered here too: no AI is waited for.
    if (m_state.localAnswer() || m_state.localAnswerWorking())
        return QStringLiteral("Answered on this computer, no AI used");
    return AISettings::shared().modelDisplayName() + QStringLiteral(" \u00B7 read-only");
}

QString AnswerBar::copyText() const
{
    QString text;
    if (m_state.localAnswer()) {
        // Names in a local answer are escaped for Markdown; the clipboard gets them as they are.
        static const QRegularExpression escape(QStringLiteral("\\\\([!-/:-@\\[-`{-~])"));
        text = *m_state.localAnswer();
        text.remove(QStringLiteral("**"));
        return text.replace(escape, QStringLiteral("\\1"));
    }
    const QList<ChatEntry> transcript = m_state.quick().transcript();
    for (auto entry = transcript.crbegin(); entry != transcript.crend(); ++entry) {
        if (entry->kind == ChatEntry::Kind::assistant) {
            text = entry->text;
            break;
        }
    }
    return text.remove(QStringLiteral("**"));
}

void AnswerBar::copyAnswer()
{
    QApplication::clipboard()->setText(copyText());
}

bool AnswerBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void AnswerBar::refresh()
{
    if (!m_state.answerQuestion()) {
        hide();
        return;
    }
    const bool local = m_state.localAnswer() || m_state.localAnswerWorking();
    m_symbol->setIcon(IconTheme::icon(local ? QStringList{QStringLiteral("dialog-information-symbolic")}
                                            : QStringList{QStringLiteral("starred-symbolic"), QStringLiteral("starred")}));
    m_question->setText(questionText());
    m_stop->setVisible(m_state.quick().isRunning());
    m_answer->setText(answerText());
    const QList<ChatEntry> transcript = m_state.quick().transcript();
    const bool hasReply = std::any_of(transcript.cbegin(), transcript.cend(),
                                      [](const ChatEntry &entry) { return entry.kind == ChatEntry::Kind::assistant; });
    m_copy->setEnabled(m_state.localAnswer() || hasReply);
    m_attribution->setText(attributionText());
    show();
    raise();
    place();
}

void AnswerBar::place()
{
    QWidget *over = parentWidget();
    if (!over || isHidden())
        return;
    const int width = std::min(over->width() - 28, maxWidth);
    if (width <= 0)
        return;
    // The answer grows with its text up to maxAnswerHeight and scrolls beyond.
    const int answerWidth = width - 28 - m_scroll->verticalScrollBar()->sizeHint().width();
    const int answerHeight = m_answer->heightForWidth(std::max(answerWidth, 1));
    m_scroll->setFixedHeight(std::clamp(answerHeight, int(minAnswerHeight), int(maxAnswerHeight)));
    const int height = std::min(layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height(),
                                over->height() - 10);
    setGeometry(14, over->height() - height - 10, width, height);
}
