// The answer card over a pane: what it shows in each state of the pane's answer and of its
// quick assistant, how tall its area grows, and the used-space bars of the volumes.
#include "assistant/TranscriptView.h"
#include "browser/BrowserTestSupport.h"
#include "search/AnswerBar.h"
#include "search/VolumeBar.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// Third and fourth values are the free and the total bytes, as volumeBars() fills them. 400 of 500
// GB used is a fraction of 0.8, the highest that still counts as green.
const VolumeInfo computer{"/", "Computer", 100'000'000'000, 500'000'000'000, true, false};
// The name carries Markdown marks, so a label that interpreted it would show something other than
// these characters. The sizes are round thousands because the expected text counts 1'000 bytes as
// 1 KB.
const VolumeInfo hostile{"/media/al/x", "**x**`y`", 1'000, 8'000, false, true};

// Steps count as finished unless a caller says otherwise; only the running-step situation passes
// another state.
ChatEntry entry(ChatEntry::Kind kind, const QString &text, ChatEntry::StepState state = ChatEntry::StepState::done)
{
    ChatEntry made = ChatEntry::make(kind, text);
    made.state = state;
    return made;
}

// A pane whose quick assistant the test drives, and the card over a plain host.
struct CardFixture
{
    // Members are destroyed in reverse order, so host, the card's parent, goes before state, which
    // the card was given by reference. Keep state declared above host.
    PaneFixture pane;
    QTemporaryDir root;
    // Not owned: the agent belongs to whoever called makeAgent. It stays null until an agent in
    // quick mode has been made, and agentSays() uses it without a check.
    FakeAgent *quick = nullptr;
    std::unique_ptr<BrowserState> state;
    QWidget host;
    AnswerBar *card = nullptr;

    // The factory has to be replaced before BrowserState gets the services, and state has to exist
    // before the card is built on it. The host is 900 by 700, which the position checks rely on
    // through host.height().
    CardFixture()
    {
        BrowserServices services = pane.services();
        // Captures this, so a fixture must stay where it was built and not be copied or moved.
        // Agents of other modes are fakes too, but only the quick one is remembered for the test
        // to drive.
        services.makeAgent = [this](AgentMode mode) {
            auto agent = std::make_unique<FakeAgent>(mode);
            if (mode == AgentMode::quick)
                quick = agent.get();
            // Names the base pointer type, because the lambda's return type is deduced from this
            // expression.
            return std::unique_ptr<PaneAgent>(std::move(agent));
        };
        state = std::make_unique<BrowserState>(root.path(), services);
        host.resize(900, 700);
        card = new AnswerBar(*state, &host);
        host.show();
    }
    // The quick assistant's transcript and running flag, as it publishes them.
    void agentSays(const QList<ChatEntry> &entries, bool running)
    {
        // Both values are set before either signal goes out, so a slot called directly by the
        // first signal already finds the new running flag together with the new entries.
        quick->entries = entries;
        quick->running = running;
        Q_EMIT quick->transcriptReset();
        Q_EMIT quick->runningChanged();
    }
};

} // namespace

// The class holds no data: tests of the card build a fresh CardFixture, so what can leak from one
// test to the next is process-wide state such as the motion override.
class TestAnswerCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void states_data();
    void states();
    void growsWithItsContent();
    void copiesTheLastReply();
    void volumeBars_data();
    void volumeBars();
    void outsideNamesStayText();
    void questionIsCutToTwoLines_data();
    void questionIsCutToTwoLines();
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. Without it the override set in entersAndLeavesFromTheBottom() would stay on
    // for whatever runs next.
    void cleanup() { Motion::setEnabledOverride(std::nullopt); }
    void entersAndLeavesFromTheBottom_data();
    void entersAndLeavesFromTheBottom();
};

// Each value is one branch of the switch in states() and one row of its table; a new value needs
// both.
enum class Situation { liveSpace, askedSpace, counting, counted, noEndpoint, agentThinking, agentStepRunning, agentAnswered, agentFailed, agentStopped };
// Makes the enum known to the meta-type system, through which addColumn and QFETCH pass values. It
// has to stand outside the class and before the first use.
Q_DECLARE_METATYPE(Situation)

void TestAnswerCard::states_data()
{
    // The values of a row are streamed in the order of these columns. Stop is expected only while
    // the assistant runs; copy wherever there is an answer text, which leaves out counting, a
    // failure and a stopped run.
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("bars");
    QTest::addColumn<bool>("transcript");
    QTest::addColumn<QString>("attribution"); // "model": the model's name and " · read-only"

    const QString here = QStringLiteral("Answered on this computer, no AI used");
    // A marker, not a text to compare: states() then checks only the ending of the line, so the
    // table does not depend on the model's name.
    const QString model = QStringLiteral("model");
    QTest::newRow("space answer while typing") << Situation::liveSpace << "velto-bolt" << false << true << 1 << false << here;
    QTest::newRow("space answer after Return") << Situation::askedSpace << "velto-bolt" << false << true << 1 << false << here;
    // Counting is answered here too, so the line does not name a model nobody asked.
    QTest::newRow("count running") << Situation::counting << "velto-sparkles" << false << false << 0 << false << here;
    QTest::newRow("count done") << Situation::counted << "velto-sparkles" << false << true << 0 << false << here;
    // The hint that an endpoint is missing is no answer: it is not said to be one.
    QTest::newRow("no endpoint, no local answer") << Situation::noEndpoint << "velto-sparkles" << false << true << 0 << false
                                                  << QStringLiteral("No AI endpoint set up");
    QTest::newRow("assistant thinking") << Situation::agentThinking << "velto-sparkles" << true << false << 0 << true << model;
    QTest::newRow("assistant in a step") << Situation::agentStepRunning << "velto-sparkles" << true << false << 0 << true << model;
    QTest::newRow("assistant answered") << Situation::agentAnswered << "velto-sparkles" << false << true << 0 << true << model;
    QTest::newRow("assistant failed") << Situation::agentFailed << "velto-sparkles" << false << false << 0 << true << model;
    QTest::newRow("assistant stopped") << Situation::agentStopped << "velto-sparkles" << false << false << 0 << true << model;
}

void TestAnswerCard::states()
{
    QFETCH(Situation, situation);
    QFETCH(QString, symbol);
    QFETCH(bool, stop);
    QFETCH(bool, copy);
    QFETCH(int, bars);
    QFETCH(bool, transcript);
    QFETCH(QString, attribution);

    CardFixture f;
    BrowserState &state = *f.state;
    // Without a question there is no card, even though its host is already shown.
    QVERIFY(!f.card->isVisible());
    state.setAnswerQuestion(QStringLiteral("what now?"));
    const ChatEntry prompt = entry(ChatEntry::Kind::user, QStringLiteral("what now?"));
    switch (situation) {
    case Situation::liveSpace:
        // The live case is the asked case plus this flag. Both rows expect the same card, so the
        // flag alone must not change what is checked here.
        state.setAnswerIsLive(true);
        [[fallthrough]];
    case Situation::askedSpace:
        state.setLocalAnswer(QStringLiteral("**Computer** has **100 GB free** of 500 GB."));
        state.setAnswerVolumes({computer});
        break;
    case Situation::counting:
        state.setLocalAnswerWorking(true);
        break;
    case Situation::counted:
        state.setLocalAnswer(QStringLiteral("**4 files** in Documents."));
        break;
    case Situation::noEndpoint:
        // The hint arrives through the same call as the counted answer. The expected attribution
        // still differs, so the card has to tell the two apart by the text.
        state.setLocalAnswer(BrowserState::noEndpointHint());
        break;
    case Situation::agentThinking:
        // The prompt is the first entry, as in a real transcript, so that the checks below can see
        // it being left out.
        f.agentSays({prompt}, true);
        break;
    case Situation::agentStepRunning:
        f.agentSays({prompt, entry(ChatEntry::Kind::step, QStringLiteral("Listing"), ChatEntry::StepState::running)}, true);
        break;
    case Situation::agentAnswered:
        f.agentSays({prompt, entry(ChatEntry::Kind::step, QStringLiteral("Listing")), entry(ChatEntry::Kind::assistant, QStringLiteral("Two files."))},
                    false);
        break;
    case Situation::agentFailed:
        f.agentSays({prompt, entry(ChatEntry::Kind::error, QStringLiteral("The server did not answer."))}, false);
        break;
    case Situation::agentStopped:
        f.agentSays({prompt, entry(ChatEntry::Kind::activity, QStringLiteral("Stopped."))}, false);
        break;
    }
    AnswerBar &card = *f.card;
    QVERIFY(card.isVisible());
    QCOMPARE(card.questionText(), QStringLiteral("What now?"));
    QCOMPARE(card.symbolName(), symbol);
    QCOMPARE(card.stopButton()->isVisible(), stop);
    // Copy is checked for being enabled and Stop for being visible: Stop disappears when it has no
    // use, while Copy may stay in place greyed out.
    QCOMPARE(card.copyButton()->isEnabled(), copy);
    QCOMPARE(card.volumeBars().size(), bars);
    QCOMPARE(card.transcript()->isVisible(), transcript);
    if (attribution == QLatin1String("model"))
        QVERIFY2(card.attributionText().endsWith(QStringLiteral(" \u00B7 read-only")), qPrintable(card.attributionText()));
    else
        QCOMPARE(card.attributionText(), attribution);

    // The prompt is never drawn again under the question; the busy row only while no step runs.
    if (transcript) {
        // One entry fewer than the agent published: thinking has 1 entry and shows 0 items,
        // answered has 3 and shows 2.
        const QList<TranscriptItem> items = card.transcript()->items();
        QCOMPARE(items.size(), f.quick->entries.size() - 1);
        QCOMPARE(card.transcript()->thinkingShown(), situation == Situation::agentThinking);
    }
    if (situation == Situation::counting)
        QVERIFY(card.answerText().startsWith(QStringLiteral("Counting files\u2026")));

    // Stop goes with the run; Close takes the card away.
    f.agentSays(f.quick->entries, false);
    QVERIFY(!card.stopButton()->isVisible());
    card.closeButton()->click();
    // Close works through the state: it clears the question, and the card follows. That the card
    // is hidden right after the click holds only without motion; with motion it stays visible
    // until it has slid out.
    QVERIFY(!state.answerQuestion());
    QVERIFY(!card.isVisible());
}

// The area is as tall as its content, from 20 to 280 px, and scrolls only beyond that: the
// volume bars under an answer are counted, so they are not hidden under a scroll bar.
void TestAnswerCard::growsWithItsContent()
{
    CardFixture f;
    BrowserState &state = *f.state;
    state.setAnswerQuestion(QStringLiteral("space?"));
    state.setLocalAnswer(QStringLiteral("- **Computer** has room\n- **Data** has room"));
    state.setAnswerVolumes({computer, VolumeInfo{"/media/al/Data", "Data", 1, 2, false, true}});
    auto *area = qobject_cast<QScrollArea *>(f.card->answerArea());
    QVERIFY(area);
    // The height settles once the layout has run in the event loop, hence the retry. A scroll
    // maximum of 0 means that all the content fits; isVisible() on the bars below would be true
    // even for a bar scrolled out of sight.
    QTRY_COMPARE(area->verticalScrollBar()->maximum(), 0);
    const int shortHeight = area->height();
    QVERIFY2(shortHeight > 60 && shortHeight < AnswerBar::maxAnswerHeight, qPrintable(QString::number(shortHeight)));
    for (VolumeBar *bar : f.card->volumeBars())
        QVERIFY(bar->isVisible());

    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines.append(QStringLiteral("- line %1").arg(i));
    // The bars go first, so the height that follows comes from the 60 lines of text alone.
    state.setAnswerVolumes({});
    state.setLocalAnswer(lines.join(QLatin1Char('\n')));
    QTRY_COMPARE(area->height(), AnswerBar::maxAnswerHeight);
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    // The card still fits over its host, 10 px above its bottom.
    QCOMPARE(f.card->geometry().bottom(), f.host.height() - 10 - 1);

    // Going from the tallest answer to the shortest shows that the area also shrinks and does not
    // keep its earlier height.
    state.setLocalAnswer(QStringLiteral("ok"));
    QTRY_VERIFY(area->height() < 60);
    QVERIFY(area->height() >= AnswerBar::minAnswerHeight);
}

void TestAnswerCard::copiesTheLastReply()
{
    CardFixture f;
    f.state->setAnswerQuestion(QStringLiteral("which?"));
    f.agentSays({entry(ChatEntry::Kind::user, QStringLiteral("which?")), entry(ChatEntry::Kind::assistant, QStringLiteral("First **one**")),
                 entry(ChatEntry::Kind::step, QStringLiteral("Looking")),
                 entry(ChatEntry::Kind::assistant, QStringLiteral("Second **one**, *kept*"))},
                false);
    QVERIFY(f.card->copyButton()->isEnabled());
    f.card->copyButton()->click();
    // Only the last assistant entry is copied, not the first reply or the step between them. The
    // bold marks are dropped while the single asterisks stay, so this is neither the raw text nor
    // a full plain-text rendering.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Second one, *kept*"));
}

void TestAnswerCard::volumeBars_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("level");
    QTest::addColumn<qreal>("fill"); // on a 200 px track

    using L = VolumeBar::Level;
    // A total of 0 must not be divided by. The fraction is 0, and the fill is the 4 px minimum
    // instead of 200 × 0.
    QTest::newRow("no total: empty, green, the 4 px stub") << qint64(0) << qint64(0) << 0.0 << int(L::green) << qreal(4);
    // (100 − 120) / 100 would be −0.2; the fraction is held at 0.
    QTest::newRow("free above total counts as nothing used") << qint64(120) << qint64(100) << 0.0 << int(L::green) << qreal(4);
    QTest::newRow("a quarter used") << qint64(75) << qint64(100) << 0.25 << int(L::green) << qreal(50);
    QTest::newRow("exactly 80 % is still green") << qint64(20) << qint64(100) << 0.8 << int(L::green) << qreal(160);
    QTest::newRow("above 80 % is orange") << qint64(19) << qint64(100) << 0.81 << int(L::orange) << qreal(162);
    QTest::newRow("exactly 92 % is still orange") << qint64(8) << qint64(100) << 0.92 << int(L::orange) << qreal(184);
    // (100'000 − 7'999) / 100'000 = 0.92001, just past the orange limit, and 200 × 0.92001 =
    // 184.002 px. QCOMPARE compares floating-point values with a small tolerance, so such results
    // need not match to the last bit.
    QTest::newRow("a little above 92 % is red") << qint64(7'999) << qint64(100'000) << 0.92001 << int(L::red) << qreal(184.002);
    QTest::newRow("full") << qint64(0) << qint64(500'000'000'000) << 1.0 << int(L::red) << qreal(200);
}

void TestAnswerCard::volumeBars()
{
    QFETCH(qint64, freeBytes);
    QFETCH(qint64, total);
    QFETCH(double, fraction);
    QFETCH(int, level);
    QFETCH(qreal, fill);
    const VolumeInfo volume{"/media/al/V", "V", freeBytes, total, false, true};
    QCOMPARE(VolumeBar::usedFraction(volume), fraction);
    // The level is taken from the computed fraction, not from the table's, so rounding in
    // usedFraction() that tipped 80 % or 92 % over its limit would show here. It is compared as
    // int because the column holds ints.
    QCOMPARE(int(VolumeBar::level(VolumeBar::usedFraction(volume))), level);
    QCOMPARE(VolumeBar::fillWidth(volume, 200), fill);
}

// A volume's name comes from outside: the bar shows it as it is, never as markup.
void TestAnswerCard::outsideNamesStayText()
{
    VolumeBar bar(hostile);
    const auto *name = bar.findChild<QLabel *>(QStringLiteral("volumeName"));
    QVERIFY(name);
    QCOMPARE(name->text(), hostile.name);
    // The text alone would not prove how the name is drawn: a QLabel left at its default format
    // guesses from the content whether it is rich text.
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("volumeSizes"))->text(), QStringLiteral("1 KB free of 8 KB"));
}

void TestAnswerCard::questionIsCutToTwoLines_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    QString words;
    // Each round adds 45 characters, so the loop ends after 14 rounds with 630, the last of them a
    // space. The card's full question text is expected to keep that space.
    while (words.size() < 600)
        words += QStringLiteral("how much space do the holiday videos take up ");
    QTest::newRow("short: as asked") << QStringLiteral("why?") << 1 << false;
    QTest::newRow("long: two lines, the second cut") << words << 2 << true;
    // There is no space to break at, so the line break has to fall inside the word.
    QTest::newRow("one long word: cut anywhere") << QString(900, u'x') << 2 << true;
}

void TestAnswerCard::questionIsCutToTwoLines()
{
    QFETCH(QString, question);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    CardFixture f;
    f.state->setAnswerQuestion(question);
    // The cut depends on the label's real width, so the window has to be up before lines are
    // counted.
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    // The card shows the question with its first letter raised and is otherwise expected to leave
    // it unchanged.
    QString expected = question;
    expected[0] = expected.at(0).toUpper();
    QCOMPARE(f.card->questionText(), expected);
    QTRY_COMPARE(int(f.card->shownQuestion().count(u'\n')) + 1, lines);
    const QString shown = f.card->shownQuestion();
    QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
    // What shows is the question's start, line by line.
    QString flat = shown;
    flat.remove(QChar(0x2026)).replace(u'\n', u' ');
    // The first comparison suits breaks between words, where the line break stands for a space. In
    // the one-word row the break falls inside the word, so turning it into a space adds one the
    // question never had; the second comparison ignores spaces on both sides.
    QVERIFY2(expected.startsWith(flat.trimmed()) || QString(expected).remove(u' ').startsWith(QString(flat).remove(u' ')),
             qPrintable(shown));
    // The card keeps its width, and the header stays two lines high.
    QVERIFY(f.card->width() <= AnswerBar::maxWidth);
    const auto *label = f.card->findChild<QLabel *>(QStringLiteral("answerQuestion"));
    QVERIFY(label);
    // Two line heights of the label's own font plus 4 px of leeway, so the check holds whichever
    // font the machine provides.
    QVERIFY(label->height() <= 2 * QFontMetrics(label->font()).lineSpacing() + 4);

    // A narrower pane cuts it anew.
    f.host.resize(400, 700);
    QTRY_VERIFY(f.card->width() < 400);
    QVERIFY(f.card->shownQuestion().count(u'\n') <= 1);
    // Measures each shown line in the label's font: two lines that were still too wide would pass
    // the count above but be clipped on screen.
    for (const QString &line : f.card->shownQuestion().split(u'\n'))
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(line) <= label->width());
}

void TestAnswerCard::entersAndLeavesFromTheBottom_data()
{
    QTest::addColumn<bool>("motion");
    QTest::newRow("motion off") << false;
    QTest::newRow("motion on") << true;
}

// The question and its clearing take effect at once; with motion the card rises from below
// the host's bottom edge to its place, and Close sends it back down before it hides. While it
// leaves the pointer passes through it.
void TestAnswerCard::entersAndLeavesFromTheBottom()
{
    QFETCH(bool, motion);
    CardFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    // Set before the question is, because the question is what brings the card in and starts the
    // movement.
    Motion::setEnabledOverride(motion);
    AnswerBar &card = *f.card;
    f.state->setAnswerQuestion(QStringLiteral("how much space is left?"));
    f.state->setLocalAnswer(QStringLiteral("**Computer** has **100 GB free** of 500 GB."));
    QVERIFY(card.isVisible());
    QCOMPARE(card.isMoving(), motion);
    if (motion)
        QVERIFY2(card.y() >= f.host.height(), qPrintable(QString::number(card.y())));
    QTRY_VERIFY(!card.isMoving());
    const QRect placed = card.geometry();
    // QRect::bottom() is top + height − 1, hence the + 1: with a host 700 px high the card's lower
    // edge lies at 690.
    QCOMPARE(placed.bottom() + 1, f.host.height() - 10);
    QVERIFY(!card.testAttribute(Qt::WA_TransparentForMouseEvents));

    card.closeButton()->click();
    QVERIFY(!f.state->answerQuestion());
    // The state is already cleared here in both rows; only the card lags behind. Without motion it
    // is gone at once, with motion it is still visible and on its way down.
    QCOMPARE(card.isVisible(), motion);
    if (motion) {
        QVERIFY(card.isMoving());
        QVERIFY(card.testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY(card.y() > placed.y());
        // The question and answer are already cleared, yet the card must not shrink to its empty
        // size while it slides out.
        QCOMPARE(card.height(), placed.height());
        QTRY_VERIFY(!card.isVisible());
    }
    // Both rows end in the same state. If the pointer flag stayed set, the card would ignore
    // clicks the next time it is shown.
    QVERIFY(!card.isMoving());
    QVERIFY(!card.testAttribute(Qt::WA_TransparentForMouseEvents));

    // A new question while it leaves brings it back to its place.
    f.state->setAnswerQuestion(QStringLiteral("and now?"));
    QTRY_VERIFY(!card.isMoving());
    // No events are processed between clearing and asking again, so with motion the new question
    // meets a departure that has only just begun.
    f.state->clearAnswer();
    f.state->setAnswerQuestion(QStringLiteral("once more?"));
    QVERIFY(card.isVisible());
    QTRY_VERIFY(!card.isMoving());
    // Checked again after the movement has ended: a departure that was not called off would hide
    // the card at its end, although it was visible a moment before.
    QVERIFY(card.isVisible());
    QCOMPARE(card.geometry().bottom() + 1, f.host.height() - 10);
}

// Widgets, fonts and the clipboard need a full QApplication, which this macro creates. The moc
// file is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestAnswerCard)
#include "tst_answercard.moc"
