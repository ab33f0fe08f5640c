// The assistant's text as a person handles it: selecting part of an answer, a prompt or an
// error by dragging, Shift+click, Select All and Ctrl+C, in the transcript and in an answer
// shown on its own; the selection kept while the answer grows; and the code blocks and tables
// that scroll sideways while everything else wraps.
#include "assistant/AssistantLinks.h"
#include "assistant/MarkdownLayout.h"
#include "assistant/MarkdownTextView.h"
#include "assistant/TranscriptView.h"
#include "browser/BrowserTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

// Drives the transcript and the single answer view with hand-made mouse, wheel and key events and
// checks selected text, clipboard and scroll positions. Tests look up a character's place with
// positionOf, send events there and read the selection back, so offsets count the shown text and
// not its Markdown source. Views must be exposed before positions are used. The transcript reads
// its entries from a FakeAgent, which a test changes first and then announces by emitting a
// signal. Two tests work on MarkdownLayout directly, without a view.
Q_DECLARE_METATYPE(ChatEntry::Kind)

namespace {

using Kind = ChatEntry::Kind;

ChatEntry said(Kind kind, const QString &text)
{
    ChatEntry made = ChatEntry::make(kind, text);
    made.state = ChatEntry::StepState::done;
    return made;
}

// Delivers the event at once with sendEvent, so its effect can be checked on the next line without
// running the event loop.
void sendMouse(QWidget *target, QEvent::Type type, const QPointF &at, Qt::KeyboardModifiers modifiers = {})
{
    // As in Qt's own events, a move names no button as its cause, and a release no longer lists
    // the button among those held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

// A press, a few moves and a release of the left button, as a person drags.
void drag(QWidget *target, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers = {})
{
    sendMouse(target, QEvent::MouseButtonPress, from, modifiers);
    // The moves land at a quarter, a half, three quarters and the full way, so the last one is
    // already at the end point before the button is released.
    for (int step = 1; step <= 4; ++step)
        sendMouse(target, QEvent::MouseMove, from + (to - from) * step / 4.0, modifiers);
    sendMouse(target, QEvent::MouseButtonRelease, to, modifiers);
}

// Press and release at the same point, with no move between. Two clicks in a row stay two single
// clicks, as no double-click event is sent.
void click(QWidget *target, const QPointF &at, Qt::KeyboardModifiers modifiers = {})
{
    sendMouse(target, QEvent::MouseButtonPress, at, modifiers);
    sendMouse(target, QEvent::MouseButtonRelease, at, modifiers);
}

void wheel(QWidget *target, const QPointF &at, const QPoint &angle, Qt::KeyboardModifiers modifiers = {})
{
    // The pixel delta stays empty and the angle alone drives the scroll; 120 is one notch of a
    // common mouse wheel.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

const QString alphabet = QStringLiteral("Alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike "
                                        "november oscar papa quebec romeo sierra tango");

// Rows of Markdown: the source, the text it shows as selectable, and a part of that to drag over.
void markdownRows()
{
    // The cells are kind, source, whole and piece, so a caller must add its four columns in that
    // order before calling this.
    QTest::newRow("part of a paragraph") << Kind::assistant << alphabet << alphabet << QStringLiteral("charlie delta echo");
    QTest::newRow("across wrapped lines")
        << Kind::assistant << alphabet << alphabet << QStringLiteral("golf hotel india juliett kilo lima mike november");
    // The marks take no offsets: the piece starts at 5 in the shown text, though the word bold
    // starts at 7 in the source.
    QTest::newRow("inline marks left out")
        << Kind::assistant << QStringLiteral("Some **bold** words and `code` and a [link](https://example.com) here")
        << QStringLiteral("Some bold words and code and a link here") << QStringLiteral("bold words and code and a link");
    // Blocks are separated by an empty line in the selected text, and the heading's mark is gone.
    QTest::newRow("from one block into the next")
        << Kind::assistant << QStringLiteral("# Title\n\nFirst paragraph.\n\nSecond paragraph.")
        << QStringLiteral("Title\n\nFirst paragraph.\n\nSecond paragraph.") << QStringLiteral("paragraph.\n\nSecond");
    // Items are separated by one line break, with neither bullets nor indents. The piece starts
    // and ends inside a word to show that selection goes by character.
    QTest::newRow("list items") << Kind::assistant << QStringLiteral("- one\n- two\n  - three")
                                << QStringLiteral("one\ntwo\nthree") << QStringLiteral("ne\ntwo\nth");
    // Cells are joined with tabs and rows with line breaks. The empty first cell of the last row
    // still gives its tab, so columns line up when pasted.
    QTest::newRow("table rows and cells")
        << Kind::assistant << QStringLiteral("| Name | Size |\n|---|---|\n| a.txt | 4 KB |\n| | 9 KB |")
        << QStringLiteral("Name\tSize\na.txt\t4 KB\n\t9 KB") << QStringLiteral("Size\na.txt\t4");
    // The fences are left out, but stars inside the code are text and must be copied.
    QTest::newRow("code as written")
        << Kind::assistant << QStringLiteral("```\nint x = 1; // **not bold**\nreturn x;\n```")
        << QStringLiteral("int x = 1; // **not bold**\nreturn x;") << QStringLiteral("**not bold**\nreturn");
    QTest::newRow("html stays text") << Kind::assistant << QStringLiteral("<b>hi</b> there")
                                     << QStringLiteral("<b>hi</b> there") << QStringLiteral("hi</b> th");
}

} // namespace

class TestTranscriptText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragSelectsExactly_data();
    void dragSelectsExactly();
    void answerViewSelects_data();
    void answerViewSelects();
    void selectionKeptWhileTheAnswerGrows();
    void dragScrollsThroughALongAnswer();
    void copyAndSelectAllTakeTheKeys();
    void linkOpensOnClickNotOnDrag();
    void wideContentScrollsOtherTextWraps_data();
    void wideContentScrollsOtherTextWraps();
    void wideContentStaysBounded();
    void boxesScrollByWheelAndKeys();
};

void TestTranscriptText::dragSelectsExactly_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("piece");
    markdownRows();
    QTest::newRow("a prompt") << Kind::user << QStringLiteral("please find my invoices from march")
                              << QStringLiteral("please find my invoices from march") << QStringLiteral("my invoices");
    QTest::newRow("a prompt over two lines") << Kind::user << QStringLiteral("first line\nsecond line")
                                             << QStringLiteral("first line\nsecond line") << QStringLiteral("line\nsecond");
    QTest::newRow("an error box") << Kind::error << QStringLiteral("The server answered 500: internal error")
                                  << QStringLiteral("The server answered 500: internal error") << QStringLiteral("answered 500");
}

void TestTranscriptText::dragSelectsExactly()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, whole);
    QFETCH(QString, piece);
    FakeAgent agent(AgentMode::chat);
    // The question comes first so that the tested entry is not alone and a selection spilling over
    // into another entry would show.
    agent.entries = {said(Kind::user, QStringLiteral("question")), said(kind, text)};
    TranscriptView view(agent);
    // Narrow enough for the long row to wrap, so a drag can run from one line to another.
    view.resize(260, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QUuid id = agent.entries.last().id;
    QWidget *port = view.viewport();

    // The click chooses the entry that selectAll works on; the result must be this answer alone,
    // without the question.
    click(port, view.positionOf(id, 0));
    view.selectAll();
    QCOMPARE(view.selectedText(), whole);

    // Offsets are taken from the shown text. The search finds the first match, so a piece must not
    // appear earlier in its row's text.
    const int start = int(whole.indexOf(piece));
    QVERIFY(start >= 0);
    // The end is the position after the last selected character.
    const int end = start + int(piece.size());
    drag(port, view.positionOf(id, start), view.positionOf(id, end));
    QCOMPARE(view.selectedText(), piece);
    QCOMPARE(view.selectedEntry(), id);
    // Backwards gives the same text.
    drag(port, view.positionOf(id, end), view.positionOf(id, start));
    QCOMPARE(view.selectedText(), piece);
    // A click, then Shift+click further on.
    click(port, view.positionOf(id, start));
    // A plain click drops the old selection and leaves an anchor, from which the Shift+click then
    // extends.
    QVERIFY(view.selectedText().isEmpty());
    click(port, view.positionOf(id, end), Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), piece);
    // What is selected is painted (and painting with it does not trip).
    QVERIFY(!view.grab().isNull());
}

void TestTranscriptText::answerViewSelects_data()
{
    // This column is there because the shared rows fill it; the test itself does not read the
    // kind.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("piece");
    markdownRows();
}

void TestTranscriptText::answerViewSelects()
{
    // The answer card's local answer and the mail window's answer.
    QFETCH(QString, text);
    QFETCH(QString, whole);
    QFETCH(QString, piece);
    MarkdownTextView view(true);
    view.setText(text);
    // The view gets the full height its text needs at this width, so each position a drag uses
    // lies inside the widget.
    view.resize(260, view.heightForWidth(260));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectAll();
    QCOMPARE(view.selectedText(), whole);
    // The same text for blocks not laid out, as a selection over runs out of view takes it.
    QCOMPARE(MarkdownLayout::selectableTextOf(MarkdownText::parseBlocks(text)), whole);
    const int start = int(whole.indexOf(piece));
    const int end = start + int(piece.size());
    drag(&view, view.positionOf(start), view.positionOf(end));
    QCOMPARE(view.selectedText(), piece);
    // The click is at the end this time and the Shift+click at the start, which checks extending
    // backwards.
    click(&view, view.positionOf(end));
    QVERIFY(view.selectedText().isEmpty());
    click(&view, view.positionOf(start), Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), piece);
    view.copySelection();
    QCOMPARE(QApplication::clipboard()->text(), piece);
    // More of the same answer keeps the selection; another answer drops it.
    view.setText(text + QStringLiteral("\n\nMore."));
    // The new text begins with the old one, so the selected offsets still cover the same words.
    QCOMPARE(view.selectedText(), piece);
    // This text is long enough for the old offsets to stay in range, so the selection has to go
    // because the content differs, not because it no longer fits.
    view.setText(QStringLiteral("Another answer altogether, long enough to hold the old positions."));
    QVERIFY(view.selectedText().isEmpty());
}

void TestTranscriptText::selectionKeptWhileTheAnswerGrows()
{
    FakeAgent agent(AgentMode::chat);
    // The answer stops inside a word, as it may while it is still arriving.
    agent.entries = {said(Kind::user, QStringLiteral("question")), said(Kind::assistant, QStringLiteral("First paragraph here.\n\nSec"))};
    TranscriptView view(agent);
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QUuid id = agent.entries.last().id;
    // "First " takes offsets 0 to 5, so 6 to 15 covers the nine letters of paragraph.
    drag(view.viewport(), view.positionOf(id, 6), view.positionOf(id, 15));
    QCOMPARE(view.selectedText(), QStringLiteral("paragraph"));

    // Tokens arrive below the selection, a code block among them, then another entry.
    for (const QString &more : {QStringLiteral("ond paragraph"), QStringLiteral(" grows.\n\n```\nls -l\n```"),
                                QStringLiteral("\n\n| a | b |\n|---|---|\n| 1 | 2 |")}) {
        agent.entries.last().text += more;
        // The text is changed first and the signal then names the entry by its position, here 1,
        // after the question.
        Q_EMIT agent.entryChanged(1);
        QCOMPARE(view.selectedText(), QStringLiteral("paragraph"));
        // Painting after each step makes the view draw the selection over a layout that has just
        // changed.
        QVERIFY(!view.grab().isNull());
    }
    agent.entries.append(said(Kind::error, QStringLiteral("Stopped")));
    Q_EMIT agent.entryAppended(2);
    QCOMPARE(view.selectedText(), QStringLiteral("paragraph"));
    QCOMPARE(view.selectedEntry(), id);

    // A transcript without the entry drops the selection.
    agent.entries = {said(Kind::assistant, QStringLiteral("new"))};
    // The old entry's id is no longer in the list, so the selection has nothing to belong to.
    Q_EMIT agent.transcriptReset();
    QVERIFY(view.selectedText().isEmpty());
}

void TestTranscriptText::dragScrollsThroughALongAnswer()
{
    FakeAgent agent(AgentMode::chat);
    // 120 short entries come before the long answer, enough for the check on measuredCount to
    // notice a view that lays everything out.
    for (int i = 0; i < 60; ++i) {
        agent.entries << said(Kind::user, QStringLiteral("question %1").arg(i));
        agent.entries << said(Kind::assistant, QStringLiteral("Answer %1").arg(i));
    }
    QStringList paragraphs;
    for (int i = 0; i < 80; ++i)
        paragraphs << QStringLiteral("Paragraph %1 of the long answer.").arg(i);
    const QString whole = paragraphs.join(QStringLiteral("\n\n"));
    agent.entries << said(Kind::assistant, whole);
    TranscriptView view(agent);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A new view starts at its end, which is why the last characters can be pressed without
    // scrolling first.
    QVERIFY(view.sticksToBottom());
    const QUuid id = agent.entries.last().id;
    QWidget *port = view.viewport();

    // From near the end, up past the top edge: the view scrolls and the selection follows to
    // the answer's first character.
    const int from = int(whole.size()) - 5;
    // Five characters before the end, so the expected selection, the text left of this point,
    // differs from the whole answer.
    const QPointF start = view.positionOf(id, from);
    QVERIFY(port->rect().contains(start.toPoint()));
    sendMouse(port, QEvent::MouseButtonPress, start);
    sendMouse(port, QEvent::MouseMove, start - QPointF(0, 40));
    // The pointer stops above the top edge and no more moves are sent. The view has to keep
    // scrolling by itself while the button is held.
    sendMouse(port, QEvent::MouseMove, QPointF(start.x(), -30));
    // Waits with the event loop running, since the scrolling takes time; a plain comparison would
    // come too early.
    QTRY_COMPARE(view.selectedText(), whole.left(from));
    sendMouse(port, QEvent::MouseButtonRelease, QPointF(start.x(), -30));
    QVERIFY(view.verticalScrollBar()->value() < view.verticalScrollBar()->maximum());
    // Having scrolled up, the view must not jump back down when text arrives.
    QVERIFY(!view.sticksToBottom());
    // Still only what came into view was laid out.
    QVERIFY2(view.measuredCount() < view.items().size() / 2, qPrintable(QString::number(view.measuredCount())));
}

void TestTranscriptText::copyAndSelectAllTakeTheKeys()
{
    // The window's own Copy and Select All (the files') must not take the keys from the text.
    FakeAgent agent(AgentMode::chat);
    agent.entries = {said(Kind::user, QStringLiteral("question")),
                     said(Kind::assistant, QStringLiteral("The **answer**, in two parts.\n\n- one\n- two"))};
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new TranscriptView(agent);
    // The layout makes the view a child of the window, which deletes it when the test ends.
    column->addWidget(view);
    int windowCopies = 0, windowSelects = 0;
    auto *copy = new QAction(&window);
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, &window, [&] { ++windowCopies; });
    auto *all = new QAction(&window);
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, &window, [&] { ++windowSelects; });
    // The shortcuts work once the actions belong to the window. They just count, so a key that the
    // text did not take shows up as a number.
    window.addActions({copy, all});
    window.resize(320, 400);
    window.show();
    window.activateWindow();
    // Shortcuts and key focus depend on the window being active, so being visible is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QUuid id = agent.entries.last().id;
    // Puts the cursor in the answer, so Ctrl+A selects that entry and not the question.
    click(view->viewport(), view->positionOf(id, 3));
    view->setFocus();
    // A known value, so the later check proves that Ctrl+C wrote to the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view->selectedText(), QStringLiteral("The answer, in two parts.\n\none\ntwo"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("The answer, in two parts.\n\none\ntwo"));
    QCOMPARE(windowCopies, 0);
    QCOMPARE(windowSelects, 0);

    // With nothing selected, Ctrl+C is the window's again.
    click(view->viewport(), view->positionOf(id, 3));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(windowCopies, 1);
    // The window's action only counts, so the clipboard must still hold the earlier copy; an empty
    // selection must not overwrite it.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("The answer, in two parts.\n\none\ntwo"));
}

void TestTranscriptText::linkOpensOnClickNotOnDrag()
{
    FakeAgent agent(AgentMode::chat);
    const QString text = QStringLiteral("See [the guide](https://example.com/guide) and the words after it");
    agent.entries = {said(Kind::assistant, text)};
    TranscriptView view(agent);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList asked;
    // The replaced confirmation notes the target and answers no. It captures the local list by
    // reference, so it has to be taken out again before the test returns.
    AssistantLinks::setConfirmForTesting([&](QWidget *, const QString &target) {
        asked << target;
        return false;
    });
    const QUuid id = agent.entries.first().id;
    const QString shown = QStringLiteral("See the guide and the words after it");
    // The g of guide is at 8, so this is offset 9, just inside the link.
    const QPointF onLink = view.positionOf(id, int(shown.indexOf(u'g')) + 1);
    click(view.viewport(), onLink);
    QCOMPARE(asked, QStringList{QStringLiteral("https://example.com/guide")});
    // The same press on the link, but followed by moves: it must select from offset 9 to 22 and
    // ask nothing more.
    drag(view.viewport(), onLink, view.positionOf(id, int(shown.indexOf(QStringLiteral("words")))));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(view.selectedText(), QStringLiteral("uide and the "));
    AssistantLinks::setConfirmForTesting({});
}

void TestTranscriptText::wideContentScrollsOtherTextWraps_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("scrolls"); // the first box holds more than its width
    QTest::addColumn<bool>("wraps");   // narrower, it takes more lines
    const QString words = alphabet + QLatin1Char(' ') + alphabet;
    QString longLine = QStringLiteral("let total = ");
    // 12 characters to start with and 16 for each round reach 300 after 18 rounds.
    while (longLine.size() < 300)
        longLine += QStringLiteral("values.size() + ");
    QStringList header, rule, row;
    for (int c = 0; c < 8; ++c) {
        header << QStringLiteral("Column header %1").arg(c);
        rule << QStringLiteral("---");
        row << QStringLiteral("value %1").arg(c);
    }
    // Joins header, dashes and values into a three-line table with bars at both ends of each line.
    const QString wideTable = u'|' + header.join(u'|') + QStringLiteral("|\n|") + rule.join(u'|') + QStringLiteral("|\n|")
                            + row.join(u'|') + u'|';
    QTest::newRow("a 300-character code line") << QStringLiteral("```\n%1\n```").arg(longLine) << 1 << true << false;
    QTest::newRow("a wide table") << wideTable << 1 << true << false;
    QTest::newRow("a short code line") << QStringLiteral("```\nls -l\n```") << 1 << false << false;
    QTest::newRow("a narrow table") << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |") << 1 << false << false;
    QTest::newRow("a paragraph") << words << 0 << false << true;
    QTest::newRow("a list item") << QStringLiteral("- ") + words << 0 << false << true;
    QTest::newRow("a quote") << QStringLiteral("> ") + words << 0 << false << true;
    QTest::newRow("a heading") << QStringLiteral("## ") + words << 0 << false << true;
}

void TestTranscriptText::wideContentScrollsOtherTextWraps()
{
    QFETCH(QString, markdown);
    QFETCH(int, boxes);
    QFETCH(bool, scrolls);
    QFETCH(bool, wraps);
    QWidget host;
    MarkdownLayout md(markdown, false, host.font(), host.palette());
    // At this width nothing needs to wrap, so the height is that of the unwrapped content.
    const qreal wide = md.layout(20000);
    // The same layout is laid out again, so the box values checked below are those for 300; the
    // order of the two calls matters.
    const qreal narrow = md.layout(300);
    QCOMPARE(md.boxCount(), boxes);
    if (boxes > 0) {
        QCOMPARE(md.boxScrollLimit(0) > 0, scrolls);
        // A box takes the full width whether its content is short or long; just the scroll limit
        // differs.
        QCOMPARE(md.boxRect(0).width(), 300.0);
    }
    // Content in a box must keep its height when it gets narrower, while other text grows taller.
    QCOMPARE(narrow > wide, wraps);
    QCOMPARE(narrow < wide, false);
}

void TestTranscriptText::wideContentStaysBounded()
{
    // A code line or a cell from outside grows no wider than its bound: it wraps there.
    QWidget host;
    const QString code = QStringLiteral("```\n%1\n```").arg(QString(100'000, u'x'));
    MarkdownLayout md(code, false, host.font(), host.palette());
    const qreal height = md.layout(300);
    QVERIFY(md.boxScrollLimit(0) <= MarkdownLayout::maxCodeLineWidth + 16);
    // The line has to break inside the box, which shows as a height of more than three lines of
    // the fixed font.
    QVERIFY(height > 3 * QFontMetricsF(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height());
    // The breaks from wrapping are visual and must not put line breaks into the text that is
    // copied.
    QCOMPARE(md.selectableText().size(), 100'000);

    // 3000 letters without a space give no place to break between words, so the cell's width has
    // to be capped.
    const QString table = QStringLiteral("| %1 | b |\n|---|---|\n| 1 | 2 |").arg(QString(3000, u'w'));
    MarkdownLayout cells(table, false, host.font(), host.palette());
    cells.layout(300);
    QVERIFY(cells.boxScrollLimit(0) <= MarkdownLayout::maxCellWidth + 200);
}

void TestTranscriptText::boxesScrollByWheelAndKeys()
{
    FakeAgent agent(AgentMode::chat);
    QString longLine = QStringLiteral("let total = ");
    while (longLine.size() < 300)
        longLine += QStringLiteral("values.size() + ");
    QStringList tail;
    for (int i = 0; i < 30; ++i)
        tail << QStringLiteral("More text %1.").arg(i);
    // A code box, then a table of ten columns, then thirty paragraphs that make the transcript
    // tall enough to scroll on its own. Both arguments go in with one arg call.
    agent.entries = {said(Kind::assistant, QStringLiteral("Intro.\n\n```\n%1\n```\n\n| one | two | three | four | five | six | seven "
                                                          "| eight | nine | ten |\n|---|---|---|---|---|---|---|---|---|---|\n\n%2")
                                               .arg(longLine, tail.join(QStringLiteral("\n\n"))))};
    TranscriptView view(agent);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The view starts at its end; scrolling to the top brings both boxes into view, which the
    // points below need.
    view.verticalScrollBar()->setValue(0);
    const QUuid id = agent.entries.first().id;
    // The layout belongs to the view. It is asked for again after the text changes instead of
    // using this pointer further.
    const MarkdownLayout *md = view.answerLayout(id);
    QVERIFY(md);
    QCOMPARE(md->boxCount(), 2);
    QVERIFY(md->boxScrollLimit(0) > 500);
    QVERIFY(md->boxScrollLimit(1) > 0);
    QWidget *port = view.viewport();
    // Box rectangles are relative to the entry, so the entry's corner is added to get viewport
    // points. These hold while the transcript stays at the top.
    const QPointF origin = view.itemRect(0).topLeft();
    const QPointF code = origin + md->boxRect(0).center();
    const QPointF table = origin + md->boxRect(1).center();
    QVERIFY(port->rect().contains(table.toPoint()));

    // Shift+wheel and a sideways wheel move the box under the pointer, not the transcript.
    wheel(port, code, QPoint(0, -120), Qt::ShiftModifier);
    // One notch moves the box by 48, and the sideways notch that follows adds the same again, to
    // 96.
    QCOMPARE(md->boxScroll(0), 48.0);
    wheel(port, code, QPoint(-120, 0));
    QCOMPARE(md->boxScroll(0), 96.0);
    wheel(port, table, QPoint(0, -120), Qt::ShiftModifier);
    QVERIFY(md->boxScroll(1) > 0);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    QCOMPARE(md->boxScroll(0), 96.0);

    // The keys move the box last clicked.
    click(port, code);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Right);
    // Right adds 40 to the 96 the wheel left.
    QCOMPARE(md->boxScroll(0), 136.0);
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(md->boxScroll(0), 0.0);
    QTest::keyClick(&view, Qt::Key_Left);
    // Left at the start must stay at 0 and not go negative.
    QCOMPARE(md->boxScroll(0), 0.0);
    QTest::keyClick(&view, Qt::Key_End);
    QCOMPARE(md->boxScroll(0), md->boxScrollLimit(0));
    QVERIFY(!view.grab().isNull());

    // A plain wheel still scrolls the transcript, over a box too.
    wheel(port, code, QPoint(0, -120));
    QVERIFY(view.verticalScrollBar()->value() > 0);
    // The plain wheel went to the transcript, so the box stays at the far end, where the End key
    // put it.
    QCOMPARE(md->boxScroll(0), md->boxScrollLimit(0));

    // The answer grows: the boxes keep their scroll.
    agent.entries.first().text += QStringLiteral("\n\nAnd a last word.");
    Q_EMIT agent.entryChanged(0);
    // The box was at its limit before the text grew, so it must be at the limit of the new layout
    // too, not back at 0.
    QCOMPARE(view.answerLayout(id)->boxScroll(0), view.answerLayout(id)->boxScrollLimit(0));
}

// These tests show widgets and use the clipboard, so they need a full QApplication.
QTEST_MAIN(TestTranscriptText)
#include "tst_transcripttext.moc"
