/*
 * Builds the assistant's side panel for one browser pane: a setup card, a body that shows either
 * quick prompts or the transcript, a line naming the current folder and selection, and the input
 * row. The conversation lives in the pane's agent and the place in its BrowserState; the panel
 * holds little beyond the text being typed. Signals from both, and from the AI settings, lead to
 * refresh and refreshContext, which work out the visible state anew each time. Typed requests go
 * through submit to the agent, while quick prompts reach it directly.
 */
#include "assistant/AssistantPanel.h"

#include "ai/AISettings.h"
#include "ai/ActionPrompts.h"
#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "assistant/TranscriptView.h"
#include "browser/BrowserState.h"
#include "platform/Settings.h"
#include "shell/VeltoApp.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"
#include "browser/WindowTitles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Wraps the description in a full instruction that names the tools, the search order and the
// closing show_results call, so the matches arrive as a result list and not only as prose.
QString findByDescription(const QString &description)
{
    return QStringLiteral("Find files matching this description: \"") + description
         + QStringLiteral("\". Use search_files (and list_directory/read_file to check candidates when needed). Search the "
                          "current folder first, then the home folder if nothing good turns up. Finish by calling "
                          "show_results with the best matches, most relevant first, then tell me briefly what you found.");
}

// The size is in pixels, not points, so it does not follow the screen's point scaling. Fractions
// are rounded because Qt takes whole pixels here.
QFont pixelFont(const QFont &base, qreal pixels, int weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(qRound(pixels));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Borrows the palette's placeholder colour for subdued text, so it suits light and dark themes
// alike.
QColor secondaryColor(const QWidget &w)
{
    return w.palette().color(QPalette::PlaceholderText);
}

// Made without a parent; the layout it is added to hands it to the panel, which then owns it.
QFrame *panelDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

AssistantPanel::AssistantPanel(BrowserState &state, AISettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_settings(&settings)
{
    // Has to come before the first symbolIcon call below, which asks for symbols by the names
    // registered here.
    registerAssistantGlyphs();
    PaneAgent &agent = state.agent();

    // The setup card.
    m_setupCard = new QFrame;
    m_setupCard->setObjectName(QStringLiteral("setupCard"));
    // The selector names the card itself, so the tint and the rounded corners do not spread to the
    // labels and the button inside it. An alpha of 31 out of 255 is a tint of about 12%.
    m_setupCard->setStyleSheet(QStringLiteral("#setupCard { background: rgba(255, 204, 0, 31); border-radius: 8px; }"));
    auto *cardLayout = new QVBoxLayout(m_setupCard);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    cardLayout->setSpacing(6);
    auto *cardTitle = new PlainLabel(QStringLiteral("Turn on AI"));
    cardTitle->setFont(pixelFont(font(), 13, QFont::DemiBold));
    auto *cardIcon = new PlainLabel;
    cardIcon->setPixmap(symbolIcon(QStringLiteral("velto-sparkles"), 14, palette().color(QPalette::Text)).pixmap(14, 14));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(cardIcon);
    titleRow->addWidget(cardTitle, 1);
    auto *cardText = new PlainLabel(QStringLiteral("Add your AI key to turn on the assistant, AI search and summaries."));
    cardText->setWordWrap(true);
    cardText->setTextFormat(Qt::PlainText);
    cardText->setFont(pixelFont(font(), 11));
    m_addKey = new QPushButton(QStringLiteral("Add Key\u2026"));
    connect(m_addKey, &QPushButton::clicked, this, &AssistantPanel::addKey);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_addKey);
    buttonRow->addStretch(1);
    cardLayout->addLayout(titleRow);
    cardLayout->addWidget(cardText);
    cardLayout->addLayout(buttonRow);
    auto *cardHolder = new QWidget;
    auto *holderLayout = new QVBoxLayout(cardHolder);
    holderLayout->setContentsMargins(8, 8, 8, 8);
    holderLayout->addWidget(m_setupCard);
    // refresh hides this holder and not the card alone, so the 8-pixel margins around the card
    // disappear with it.
    m_cardHolder = cardHolder;

    // The empty state with the quick prompts.
    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(12, 12, 12, 12);
    emptyLayout->setSpacing(6);
    auto *intro = new PlainLabel(QStringLiteral("Velto can search inside files, read PDFs and images, and reorganize folders. It "
                                            "only changes files after you approve a plan, and everything can be undone with Ctrl+Z."));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    intro->setFont(pixelFont(font(), 11));
    QPalette introPalette = intro->palette();
    introPalette.setColor(QPalette::WindowText, secondaryColor(*this));
    intro->setPalette(introPalette);
    emptyLayout->addWidget(intro);
    emptyLayout->addSpacing(4);
    // Makes one quick prompt button. All of them go into m_prompts, which refresh enables and
    // disables together; those that need a selection are also listed in m_selectionPrompts, which
    // it shows and hides. The lambda borrows locals by reference and must not outlive the
    // constructor, whereas the action is moved into the connection.
    const auto addPrompt = [&](const QString &title, const QString &symbol, std::function<void()> action, bool needsSelection) {
        auto *button = new QPushButton(title);
        button->setFlat(true);
        button->setFont(pixelFont(font(), 12));
        button->setIcon(symbolIcon(symbol, 14, palette().color(QPalette::ButtonText)));
        button->setIconSize(QSize(14, 14));
        button->setProperty("symbol", symbol);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border-radius: 7px; "
                                             "background: rgba(128, 128, 128, 26); }"));
        connect(button, &QPushButton::clicked, this, std::move(action));
        emptyLayout->addWidget(button);
        m_prompts.append(button);
        if (needsSelection)
            m_selectionPrompts.append(button);
    };
    // A guarded pointer: a click that comes after the agent is gone does nothing.
    QPointer<PaneAgent> weakAgent(&agent);
    // Returns a click handler that carries its own copy of the prompt, so the wording is settled
    // when the panel is built.
    const auto sender = [weakAgent](const QString &prompt) {
        return [weakAgent, prompt] {
            if (weakAgent)
                weakAgent->send(prompt);
        };
    };
    addPrompt(QStringLiteral("Organize this folder"), QStringLiteral("velto-folder-organize"), sender(ActionPrompts::organizeFolder()), false);
    addPrompt(QStringLiteral("What's taking up space here?"), QStringLiteral("velto-chart-pie"),
              sender(QStringLiteral("What's taking up the most space in this folder? Show me the biggest items.")), false);
    addPrompt(QStringLiteral("Find my recent invoices"), QStringLiteral("edit-find"),
              sender(findByDescription(QStringLiteral("invoices or receipts from the last 3 months"))), false);
    addPrompt(QStringLiteral("Clean up old downloads"), QStringLiteral("user-trash"), sender(ActionPrompts::cleanUpFolder()), false);
    // Unlike the fixed prompts, this one needs the selected paths, so it reads them at the moment
    // of the click.
    addPrompt(QStringLiteral("Explain the selection"), QStringLiteral("chat-message-new"), [this] { m_state.agent().explainSelection(m_state.selectedPaths()); }, true);
    addPrompt(QStringLiteral("Give these better names"), QStringLiteral("document-edit"), sender(ActionPrompts::renameSelection()), true);
    emptyLayout->addStretch(1);
    auto *emptyScroll = new QScrollArea;
    emptyScroll->setWidget(empty);
    // Lets the content follow the panel's width, so the introduction wraps and only vertical
    // scrolling remains.
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_transcript = new TranscriptView(agent);
    m_body = new QStackedWidget;
    // The order of the two pages counts: refresh picks index 0 for the prompts and 1 for the
    // transcript.
    m_body->addWidget(emptyScroll);
    m_body->addWidget(m_transcript);

    // The context line.
    auto *folderIcon = new PlainLabel;
    folderIcon->setPixmap(symbolIcon(QStringLiteral("folder"), 11, secondaryColor(*this)).pixmap(11, 11));
    m_place = new PlainLabel;
    m_place->setTextFormat(Qt::PlainText);
    m_selected = new PlainLabel;
    m_selected->setTextFormat(Qt::PlainText);
    for (QLabel *label : {m_place, m_selected}) {
        label->setFont(pixelFont(font(), 11));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondaryColor(*this));
        label->setPalette(p);
    }
    m_newChat = new QPushButton(QStringLiteral("New Chat"));
    m_newChat->setFlat(true);
    m_newChat->setCursor(Qt::PointingHandCursor);
    m_newChat->setFont(pixelFont(font(), 11));
    m_newChat->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
    connect(m_newChat, &QPushButton::clicked, this, [this] { m_state.agent().reset(); });
    auto *context = new QHBoxLayout;
    context->setContentsMargins(10, 6, 10, 0);
    context->setSpacing(6);
    context->addWidget(folderIcon);
    context->addWidget(m_place);
    context->addWidget(m_selected);
    context->addStretch(1);
    context->addWidget(m_newChat);

    // The input row.
    m_input = new QPlainTextEdit;
    m_input->setPlaceholderText(QStringLiteral("Ask Velto to find, explain, organize, rename\u2026"));
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // field.
    m_input->setTabChangesFocus(true);
    m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter sees key presses before the editor does, which is how Return can send instead of
    // breaking the line.
    m_input->installEventFilter(this);
    // Each edit may change both the number of lines and whether Send is allowed, so both are
    // worked out again.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        fitInput();
        refresh();
    });
    // The button shows only an icon, so the tip doubles as the name a screen reader announces.
    const auto roundButton = [this](const QString &symbol, const QString &tip) {
        auto *button = new QToolButton;
        button->setAutoRaise(true);
        button->setIcon(symbolIcon(symbol, 22, palette().color(QPalette::Highlight)));
        button->setIconSize(QSize(22, 22));
        button->setToolTip(plainToolTip(tip));
        button->setAccessibleName(tip);
        return button;
    };
    m_send = roundButton(QStringLiteral("document-send"), QStringLiteral("Send"));
    connect(m_send, &QToolButton::clicked, this, &AssistantPanel::submit);
    m_stop = roundButton(QStringLiteral("media-playback-stop"), QStringLiteral("Stop"));
    connect(m_stop, &QToolButton::clicked, this, [this] { m_state.agent().stop(); });
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(8, 8, 8, 8);
    inputRow->setSpacing(6);
    // Everything is aligned to the bottom, so the buttons stay beside the last line while the
    // field grows upwards. Send and Stop share the place at the end, and refresh shows one of them
    // at a time.
    inputRow->addWidget(m_input, 1, Qt::AlignBottom);
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    inputRow->addWidget(m_stop, 0, Qt::AlignBottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cardHolder);
    layout->addWidget(m_body, 1);
    layout->addWidget(panelDivider());
    layout->addLayout(context);
    layout->addLayout(inputRow);

    connect(&agent, &PaneAgent::entryAppended, this, &AssistantPanel::refresh);
    connect(&agent, &PaneAgent::transcriptReset, this, &AssistantPanel::refresh);
    connect(&agent, &PaneAgent::runningChanged, this, &AssistantPanel::refresh);
    // The signals in one such list must have the same type, or the loop variable has none; a
    // signal with other parameters needs its own connect.
    for (auto changed : {&AISettings::baseURLChanged, &AISettings::modelChanged, &AISettings::apiKeyChanged})
        connect(&settings, changed, this, &AssistantPanel::refresh);
    // Both signals change the context line as well as the controls, since the prompts that need a
    // selection come and go with it.
    for (auto changed : {&BrowserState::selectionChanged, &BrowserState::locationChanged}) {
        connect(&state, changed, this, &AssistantPanel::refreshContext);
        connect(&state, changed, this, &AssistantPanel::refresh);
    }
    // A filter that hides selected items changes the count.
    connect(&state, &BrowserState::hasSelectionChanged, this, &AssistantPanel::refresh);
    connect(&state, &BrowserState::itemsChanged, this, &AssistantPanel::refreshContext);
    // Brings the cursor back when the assistant is asked for while the panel is already showing, a
    // case in which showEvent does not run.
    connect(&state, &BrowserState::assistantFocusTokenChanged, this, [this] { m_input->setFocus(Qt::OtherFocusReason); });
    // The connections report only later changes, so the first state is set by hand. This stays at
    // the end, as these calls use widgets made throughout the constructor.
    fitInput();
    refreshContext();
    refresh();
}

// Derives the whole state from the agent, the settings and the selection and keeps no flags of its
// own, so it can be called at any time and in any order of signals. Missing settings count as not
// configured.
void AssistantPanel::refresh()
{
    const bool configured = m_settings && m_settings->isConfigured();
    const PaneAgent &agent = m_state.agent();
    const bool running = agent.isRunning();
    const bool empty = agent.transcript().isEmpty();
    m_cardHolder->setVisible(!configured);
    m_body->setCurrentIndex(empty ? 0 : 1);
    const bool selected = m_state.hasSelection();
    for (QPushButton *prompt : std::as_const(m_prompts)) {
        // Prompts are blocked during a run, when submit would turn a request away as well. Being
        // enabled and being visible are separate: a selection prompt can be shown but greyed out.
        prompt->setEnabled(configured && !running);
        if (m_selectionPrompts.contains(prompt))
            prompt->setVisible(selected);
    }
    m_newChat->setVisible(!empty);
    m_send->setVisible(!running);
    m_stop->setVisible(running);
    // Blanks and tabs do not make a request; a line break alone enables the button (and sends nothing).
    QString text = m_input->toPlainText();
    // Trims by hand because trimmed() would take line breaks as well: blanks around a word go, and
    // a text of blanks and tabs ends up empty and keeps Send disabled.
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    m_send->setEnabled(configured && !text.isEmpty());
}

// Counts the selected items that are shown, so ones hidden by a filter are left out. With nothing
// selected the label is emptied as well as hidden, which contextText depends on.
void AssistantPanel::refreshContext()
{
    m_place->setText(browserTitle(m_state));
    const qsizetype count = m_state.shownSelection().size();
    m_selected->setText(count > 0 ? QStringLiteral("\u00b7 %1 selected").arg(count) : QString());
    m_selected->setVisible(count > 0);
}

// Gives the context line as one string, such as "Documents · 3 selected". It tests the text and
// not the label's visibility, which would also be false whenever the panel itself is hidden.
QString AssistantPanel::contextText() const
{
    return m_selected->text().isEmpty() ? m_place->text() : m_place->text() + u' ' + m_selected->text();
}

void AssistantPanel::submit()
{
    // The conditions are tested here although the Send button reflects them, because Return
    // reaches this method through eventFilter whatever state the button is in.
    const QString trimmed = m_input->toPlainText().trimmed();
    if (trimmed.isEmpty() || !m_settings || !m_settings->isConfigured())
        return;
    // Leaves the typed text in place, so it can be sent once the current run has ended.
    if (m_state.agent().isRunning())
        return;
    // Clearing triggers textChanged, which shrinks the field and disables Send; the request itself
    // is safe in its own copy.
    m_input->clear();
    m_state.agent().send(trimmed);
}

void AssistantPanel::addKey()
{
    Settings &settings = m_state.services().settings ? *m_state.services().settings : Settings::shared();
    // The tab is stored before the signal goes out, so it is already there when the settings
    // window is asked for.
    settings.setString(QStringLiteral("settingsTab"), QStringLiteral("ai"));
    Q_EMIT VeltoApp::shared().veltoOpenSettings();
}

void AssistantPanel::fitInput()
{
    // One line to six, then it scrolls.
    const QFontMetrics metrics(m_input->font());
    int lines = 0;
    // Counts lines as laid out, so a long paragraph wrapped into two counts twice. A block without
    // laid-out lines reports 0 and is taken as 1.
    for (QTextBlock block = m_input->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 6);
    // The text's own margin and the frame count on both sides, plus 8 spare pixels. With a margin
    // of 4 and a frame of 1 this makes 8 + 2 + 8 = 18, so three lines of 17 pixels give a height
    // of 69.
    const int margins = int(m_input->document()->documentMargin() * 2) + m_input->frameWidth() * 2 + 8;
    m_input->setFixedHeight(metrics.lineSpacing() * lines + margins);
}

// Returning true swallows the key. Return is swallowed even when submit sends nothing, so it never
// leaves a line break behind; Shift+Return passes through and makes one.
bool AssistantPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Looks for Shift alone and does not demand that no modifier is set, because Enter on the
        // number pad arrives with a keypad modifier. Ctrl+Return therefore sends too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
        // Only a bare Escape asks to leave; with a modifier it goes on to the editor.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            Q_EMIT leaveRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Puts the cursor in the input field each time the panel appears, so typing can start at once.
void AssistantPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_input->setFocus(Qt::OtherFocusReason);
}
