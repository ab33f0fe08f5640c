/*
 * Shows the answer to a pane's question as a card over the pane's bottom edge, reading what it
 * shows from the browser state and its quick agent. Their signals lead to refresh, which fills the
 * widgets anew and decides whether the card should be there. Coming and going run through moveTo,
 * whose animation writes m_shown; applyMotion turns that number into opacity and has place turn it
 * into a position. While m_leaving is set the card is frozen: a picture covers its live content
 * and place keeps its size. Close, Stop and Continue act on the state or the agent, and the card
 * follows their signals.
 */
#include "search/AnswerBar.h"

#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "assistant/MarkdownTextView.h"
#include "assistant/ThinkingRow.h"
#include "assistant/TranscriptView.h"
#include "widgets/FlatToolButton.h"
#include "widgets/PlainLabel.h"

#include "ai/AISettings.h"
#include "browser/BrowserState.h"
#include "platform/IconTheme.h"
#include "search/VolumeBar.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// `text` in at most `lines` lines of `width`, broken between words; when more would follow,
// the last line ends in an ellipsis.
QString elidedLines(const QString &text, const QFont &font, int width, int lines)
{
    // Without a width, as before a first layout, the text goes back whole; the resize that brings
    // a width has it cut.
    if (width <= 0 || text.isEmpty())
        return text;
    QString flat = text;
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool more = line.textStart() + line.textLength() < flat.size();
        if (shown.size() == lines - 1 && more) {
            // All the text from this line's start goes into the cut, not just the line, so that it
            // is too wide and gets its ellipsis. With two lines allowed and the second starting at
            // character 30 of 80, the 50 characters from there on are cut to the width.
            shown << QFontMetrics(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        QString lineText = flat.mid(line.textStart(), line.textLength());
        while (lineText.endsWith(u' '))
            lineText.chop(1);
        shown << lineText;
    }
    layout.endLayout();
    // eventFilter counts these line breaks to see whether the question takes more or fewer lines
    // than before.
    return shown.join(u'\n');
}

// The card's shadow, which also fades the card as a whole: a widget takes one effect.
class CardShadow : public QGraphicsDropShadowEffect
{
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    void setOpacity(qreal opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        // At 0 neither card nor shadow is painted, although the widget still counts as visible.
        if (m_opacity <= 0)
            return;
        painter->save();
        // Multiplied into the painter's own opacity, so one set further out still counts; save and
        // restore keep the change from what is painted afterwards.
        painter->setOpacity(painter->opacity() * std::min<qreal>(m_opacity, 1));
        QGraphicsDropShadowEffect::draw(painter);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
};

bool hasRunningStep(const QList<ChatEntry> &transcript)
{
    return std::any_of(transcript.begin(), transcript.end(), [](const ChatEntry &entry) {
        return entry.kind == ChatEntry::Kind::step && entry.state == ChatEntry::StepState::running;
    });
}

} // namespace

// The order matters at the end: refresh can call moveTo at once, which uses m_motion, m_still and
// the effect, so all three exist before it. When there is no question yet, that first refresh
// hides the card explicitly and sets m_shown to 0, so it does not appear along with its parent.
AnswerBar::AnswerBar(BrowserState &state, QWidget *over)
    : QFrame(over)
    , m_state(state)
{
    registerAssistantGlyphs();
    setObjectName(QStringLiteral("answerCard"));
    setStyleSheet(QStringLiteral("QFrame#answerCard { background: palette(base); border: 1px solid rgba(0, 0, 0, 26);"
                                 " border-radius: 14px; }"));
    auto *shadow = new CardShadow(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 46));
    // The widget takes ownership of the effect. applyMotion casts it back to CardShadow without a
    // check, so no other kind of effect may be set here.
    setGraphicsEffect(shadow);

    m_symbol = new PlainLabel;
    m_symbol->setFixedSize(16, 16);
    m_question = new PlainLabel;
    m_question->setObjectName(QStringLiteral("answerQuestion"));
    m_question->setTextFormat(Qt::PlainText);
    // At most two lines, cut to the width it is given (refreshQuestion), never wider itself.
    m_question->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_question->installEventFilter(this);
    QFont bold = m_question->font();
    bold.setWeight(QFont::DemiBold);
    m_question->setFont(bold);
    m_stop = new FlatToolButton({QStringLiteral("process-stop-symbolic"), QStringLiteral("process-stop")}, QStringLiteral("Stop"));
    m_close = new FlatToolButton({QStringLiteral("window-close-symbolic"), QStringLiteral("window-close")}, QStringLiteral("Close"));

    // Painted from Velto's own Markdown reading: the answer's text never reaches a rich-text
    // engine, and its links open only through the handler that shows them first.
    m_answer = new MarkdownTextView(true);
    m_answer->setAutoFillBackground(false);
    m_counting = new ThinkingRow(QStringLiteral("Counting files\u2026"));
    m_transcript = new TranscriptView(state.quick(), nullptr, true);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_volumes = new QVBoxLayout;
    m_volumes->setContentsMargins(0, 0, 0, 0);
    m_volumes->setSpacing(9);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    stack->addWidget(m_answer);
    stack->addLayout(m_volumes);
    stack->addWidget(m_counting);
    stack->addWidget(m_transcript);
    stack->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turned it on: the card's own shows through
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);

    m_continue = new QPushButton(QStringLiteral("Continue in Chat"));
    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_copy->setIcon(IconTheme::icon({QStringLiteral("edit-copy-symbolic"), QStringLiteral("edit-copy")}));
    m_continue->setIcon(IconTheme::icon({QStringLiteral("chat-message-new-symbolic"), QStringLiteral("mail-reply-sender")}));
    for (QPushButton *button : {m_continue, m_copy})
        button->setFocusPolicy(Qt::NoFocus);
    m_attribution = new PlainLabel;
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

    // Close hides nothing itself: it changes the state, and refresh sends the card away once the
    // question is gone.
    connect(m_close, &QToolButton::clicked, &state, &BrowserState::clearAnswer);
    connect(m_stop, &QToolButton::clicked, &state, [&state] { state.quick().stop(); });
    connect(m_continue, &QPushButton::clicked, &state, &BrowserState::continueInAssistant);
    connect(m_copy, &QPushButton::clicked, this, &AnswerBar::copyAnswer);
    // The transcript is as tall as what it holds; the card's own area scrolls.
    connect(m_transcript, &TranscriptView::contentHeightChanged, this, [this](int height) {
        m_transcript->setFixedHeight(std::max(height, 1));
        place();
    });

    m_motion = Motion::springAnimation(0.5, this);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The position uses this value as it comes, while applyMotion clamps the opacity to 0 to
        // 1. A value of 1.05 would lift a 200 px card about 10 px above its place.
        m_shown = value.toReal();
        applyMotion();
    });
    connect(m_motion, &QVariantAnimation::finished, this, [this] {
        // Lands on the exact end value, whatever the last step carried. A leaving card is hidden
        // only now, and takes clicks again so that it is ready for the next question.
        m_shown = m_motion->endValue().toReal();
        if (m_leaving) {
            m_leaving = false;
            setAttribute(Qt::WA_TransparentForMouseEvents, false);
            m_still->hide();
            hide();
        }
        applyMotion();
    });
    m_still = new PlainLabel(this);
    m_still->hide();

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
    // What the area holds can change height later (a reply laid out at its width, a row
    // shown): the card follows.
    m_content->installEventFilter(this);
    refresh();
}

QString AnswerBar::questionText() const
{
    QString question = m_state.answerQuestion().value_or(QString());
    if (!question.isEmpty())
        question[0] = question.at(0).toUpper();
    return question;
}

QString AnswerBar::symbolName() const
{
    return m_state.answerIsLive() || !m_state.answerVolumes().isEmpty() ? QStringLiteral("velto-bolt")
                                                                         : QStringLiteral("velto-sparkles");
}

int AnswerBar::answerHeight(int contentHeight)
{
    return std::clamp(contentHeight, int(minAnswerHeight), int(maxAnswerHeight));
}

// rebuildVolumes makes the bars direct children of m_content, so the child list is the record of
// them and a deleted bar drops out by itself.
QList<VolumeBar *> AnswerBar::volumeBars() const
{
    return m_content->findChildren<VolumeBar *>(Qt::FindDirectChildrenOnly);
}

QWidget *AnswerBar::answerArea() const
{
    return m_scroll;
}

QString AnswerBar::answerText() const
{
    // A local answer wins over a count still marked as running, so the two are never both listed.
    QStringList texts;
    if (m_state.localAnswer())
        texts.append(*m_state.localAnswer());
    else if (m_state.localAnswerWorking())
        texts.append(QStringLiteral("Counting files\u2026"));
    const PaneAgent &quick = m_state.quick();
    const QList<ChatEntry> transcript = quick.transcript();
    for (const ChatEntry &entry : transcript) {
        if (entry.kind == ChatEntry::Kind::user || entry.kind == ChatEntry::Kind::step
            || entry.kind == ChatEntry::Kind::todos)
            continue;
        texts.append(entry.text);
    }
    if (quick.isRunning() && !hasRunningStep(transcript))
        texts.append(quick.status().value_or(QStringLiteral("Thinking\u2026")));
    return texts.join(QStringLiteral("\n\n"));
}

// Goes from the narrowest case to the widest: the hint is itself a local answer, so the general
// test would catch it if it came first.
QString AnswerBar::attributionText() const
{
    // The hint that an endpoint is missing answers nothing: it gets no "Answered" line.
    if (m_state.localAnswer() && *m_state.localAnswer() == BrowserState::noEndpointHint())
        return QStringLiteral("No AI endpoint set up");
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
        // The bold markers go before the escapes are undone, so that stars in a name survive:
        // **a\*\*b** becomes a\*\*b here and a**b below. In the other order the name's own stars
        // would be removed too.
        text.remove(QStringLiteral("**"));
        // A backslash before an ASCII punctuation mark goes and the mark stays: report\_1 becomes
        // report_1. A backslash before a letter is left alone.
        return text.replace(escape, QStringLiteral("\\1"));
    }
    const QList<ChatEntry> transcript = m_state.quick().transcript();
    // Walks from the end, so the agent's last reply is taken and later errors or steps are passed
    // over. With no reply the text stays empty.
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
    if (watched == m_question && event->type() == QEvent::Resize) {
        // A new width cuts the question anew; a change in its lines changes the card's height.
        const int lines = int(m_question->text().count(u'\n'));
        refreshQuestion();
        // The height depends on the number of lines, not on the words. place can itself resize the
        // question, so calling it for each resize would repeat work for nothing.
        if (int(m_question->text().count(u'\n')) != lines)
            place();
    }
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_content && event->type() == QEvent::LayoutRequest))
        place();
    return QFrame::eventFilter(watched, event);
}

bool AnswerBar::isMoving() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

void AnswerBar::moveTo(bool shown)
{
    const qreal target = shown ? 1 : 0;
    // refresh can ask for the same direction many times; a motion already headed there goes on
    // instead of starting over.
    if (m_motion->state() == QAbstractAnimation::Running && m_motion->endValue().toReal() == target)
        return;
    m_motion->stop();
    // The picture is taken once, as the card starts to leave, so this test has to come before
    // m_leaving is set below.
    if (!shown && !m_leaving && isVisible() && Motion::enabled()) {
        // The state may empty the card while it leaves; the person sees it go as it was.
        m_still->setPixmap(grab());
        m_still->setGeometry(rect());
        m_still->show();
        m_still->raise();
    } else if (shown) {
        m_still->hide();
    }
    m_leaving = !shown;
    // A leaving card is no longer there for the pointer: what is under it takes the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // Gets there at once when motion is off, the card already stands at the target, or a hidden
    // card is to leave, as at the end of the constructor. The flags set above for an animated way
    // out are then taken back.
    if (!Motion::enabled() || m_shown == target || (!shown && isHidden())) {
        m_shown = target;
        m_leaving = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_still->hide();
        if (!shown)
            hide();
        applyMotion();
        return;
    }
    // Starts from where the card stands, not from either end: called back at 0.4, it rises from
    // 0.4 to 1 without a jump.
    m_motion->setStartValue(m_shown);
    m_motion->setEndValue(target);
    m_motion->start();
}

void AnswerBar::applyMotion()
{
    static_cast<CardShadow *>(graphicsEffect())->setOpacity(std::clamp<qreal>(m_shown, 0, 1));
    place();
}

void AnswerBar::refresh()
{
    if (!m_state.answerQuestion()) {
        moveTo(false);
        return;
    }
    if (const QString symbol = symbolName(); symbol != m_symbolName) {
        m_symbolName = symbol;
        m_symbol->setPixmap(symbolIcon(symbol, 16, palette().color(QPalette::Highlight)).pixmap(16, 16));
    }
    refreshQuestion();
    const PaneAgent &quick = m_state.quick();
    m_stop->setVisible(quick.isRunning());

    // The local part: the answer with its volumes, or the count still running.
    const bool local = m_state.localAnswer().has_value();
    m_answer->setVisible(local);
    if (local)
        m_answer->setText(*m_state.localAnswer());
    rebuildVolumes();
    m_counting->setVisible(!local && m_state.localAnswerWorking());
    // The agent's part, shown once it holds more than the prompt or works.
    m_transcript->setVisible(!m_transcript->items().isEmpty() || m_transcript->thinkingShown());

    const QList<ChatEntry> transcript = quick.transcript();
    const bool hasReply = std::any_of(transcript.cbegin(), transcript.cend(),
                                      [](const ChatEntry &entry) { return entry.kind == ChatEntry::Kind::assistant; });
    // An error alone leaves nothing to copy, since copyText takes only the local answer or a
    // reply.
    m_copy->setEnabled(local || hasReply);
    m_attribution->setText(attributionText());
    // Read before show(), which makes isHidden() false. A card caught while leaving keeps its
    // m_shown and turns round where it is; a hidden one starts from 0.
    const bool arriving = isHidden() || m_leaving;
    if (isHidden())
        m_shown = 0; // comes in from below
    show();
    raise();
    if (arriving)
        moveTo(true);
    place();
}

QString AnswerBar::shownQuestion() const
{
    return m_question->text();
}

void AnswerBar::refreshQuestion()
{
    const QString cut = elidedLines(questionText(), m_question->font(), m_question->width(), 2);
    if (cut != m_question->text())
        m_question->setText(cut);
}

void AnswerBar::rebuildVolumes()
{
    const QList<VolumeInfo> volumes = m_state.localAnswer() ? m_state.answerVolumes() : QList<VolumeInfo>();
    if (volumes == m_barVolumes)
        return;
    m_barVolumes = volumes;
    // Deleted at once rather than later, so that neither volumeBars nor the height measured in
    // place counts an old bar. The loop runs over a separate list, which the deletions do not
    // change.
    for (VolumeBar *bar : volumeBars())
        delete bar;
    for (const VolumeInfo &volume : volumes) {
        auto *bar = new VolumeBar(volume, m_content);
        m_volumes->addWidget(bar);
        bar->show(); // now, so the card's height counts it
    }
}

void AnswerBar::place()
{
    QWidget *over = parentWidget();
    if (!over || isHidden())
        return;
    // In a pane 600 px high, a leaving card of 200 px stands at y = 390 when m_shown is 1, at 495
    // when it is 0.5, and at 600, just out of sight, when it is 0.
    if (m_leaving) {
        // On its way out the card keeps its size, whatever the state holds by now.
        move(14, over->height() - 10 - height() + int(std::lround((1 - m_shown) * (height() + 10))));
        return;
    }
    // Leaves 14 px on either side: a pane of 500 px gives 472, one of 1000 px the cap of 720.
    const int width = std::min(over->width() - 28, maxWidth);
    if (width <= 0)
        return;
    // The area grows with its content up to maxAnswerHeight and scrolls beyond.
    const int areaWidth = std::max(width - 28 - m_scroll->verticalScrollBar()->sizeHint().width(), 1);
    QLayout *stack = m_content->layout();
    stack->activate();
    // Measured at the width left beside a scroll bar, whether or not one shows, so that a bar
    // appearing does not wrap the text into more lines than were counted.
    const int content = stack->hasHeightForWidth() ? stack->heightForWidth(areaWidth) : stack->sizeHint().height();
    // Set before the card's own height is asked for below, because the card's layout includes this
    // fixed height.
    m_scroll->setFixedHeight(answerHeight(content));
    const int hinted = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    // The cap keeps the card's top inside the pane once it is in place; a low pane therefore
    // squeezes the card.
    const int height = std::min(hinted, over->height() - 10);
    // Out of place by as much as it takes to stand just below the pane's bottom edge.
    const int lowered = int(std::lround((1 - m_shown) * (height + 10)));
    // The same sum as for a leaving card, so one that turns round does not jump unless its height
    // has changed meanwhile.
    setGeometry(14, over->height() - height - 10 + lowered, width, height);
}
