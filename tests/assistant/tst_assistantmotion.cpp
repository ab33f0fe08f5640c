// The assistant's symbols and motion: each tool's step shows a symbol of its own, taken from
// the icon theme where it has one and drawn where not; a steps card folds and opens, and the
// transcript glides to a new entry, with the state changed at once and only the drawing moving.
#include "ai/AISettings.h"
#include "ai/Agent.h"
#include "ai/ToolCatalogue.h"
#include "assistant/AssistantPanel.h"
#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "assistant/TranscriptView.h"
#include "browser/BrowserTestSupport.h"
#include "platform/IconTheme.h"
#include "widgets/Motion.h"

#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = ChatEntry::Kind;

ChatEntry motionEntry(Kind kind, const QString &text = QStringLiteral("x"))
{
    ChatEntry e = ChatEntry::make(kind, text);
    e.state = ChatEntry::StepState::done;
    return e;
}

// An agent whose transcript the test sets, announcing each change as the real one does.
class MotionAgent final : public PaneAgent
{
public:
    AgentMode mode() const override { return AgentMode::chat; }
    void setHooks(const AgentHooks &) override {}
    void send(const QString &) override {}
    void explainSelection(const QStringList &) override {}
    void reset() override {}
    bool isRunning() const override { return false; }
    QList<ChatEntry> transcript() const override { return entries; }
    void setTranscript(const QList<ChatEntry> &list) override
    {
        entries = list;
        Q_EMIT transcriptReset();
    }
    void append(const ChatEntry &e)
    {
        entries.append(e);
        Q_EMIT entryAppended(int(entries.size()) - 1);
    }

    QList<ChatEntry> entries;
};

QImage picture(const QString &symbol, bool drawn, int size = 24)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    registerAssistantGlyphs();
    QPainter painter(&image);
    if (drawn)
        drawSymbolGlyph(painter, symbol, QRectF(0, 0, size, size), Qt::black);
    else
        paintSymbol(painter, symbol, QRectF(0, 0, size, size), Qt::black);
    painter.end();
    return image;
}

// The tools that show a step, with the symbol each one's step carries.
QList<std::pair<QString, QString>> toolSymbols()
{
    QList<std::pair<QString, QString>> list;
    for (const QJsonValue &schema : agentToolSchemas()) {
        const QString name = schema[QStringLiteral("function")][QStringLiteral("name")].toString();
        if (const std::optional<StepLabel> label = toolStepLabel(name, QJsonObject{{QStringLiteral("path"), QStringLiteral("/tmp")}}))
            list.append({name, label->symbol});
    }
    return list;
}


// A view with one finished run of four steps, folded to its header.
struct FoldFixture
{
    MotionAgent agent;
    TranscriptView view{agent};

    FoldFixture()
    {
        agent.setTranscript({motionEntry(Kind::user), motionEntry(Kind::step, QStringLiteral("Looking in Docs")),
                             motionEntry(Kind::step, QStringLiteral("Reading a.txt")),
                             motionEntry(Kind::step, QStringLiteral("Reading b.txt")),
                             motionEntry(Kind::step, QStringLiteral("Reading c.txt"))});
        view.resize(340, 400);
        view.show();
    }
    QUuid card() const { return view.items().at(1).id; }
    int cardHeight() const { return view.itemRect(1).height(); }
};

} // namespace

class TestAssistantMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Motion::setEnabledOverride(std::nullopt); }
    void cleanup() { Motion::setEnabledOverride(std::nullopt); }
    void testsRunWithoutMotion();
    void everyToolHasItsOwnSymbol_data();
    void everyToolHasItsOwnSymbol();
    void quickPromptsHaveTheirOwnSymbols();
    void theThemeDrawsWhatItHas();
    void aMissingThemeIconIsDrawn();
    void foldEndsWhereTheStateSays_data();
    void foldEndsWhereTheStateSays();
    void aNewEntryGlidesIntoView_data();
    void aNewEntryGlidesIntoView();
    void scrollingUpStopsTheGlide();
};

void TestAssistantMotion::testsRunWithoutMotion()
{
    QVERIFY(!Motion::enabled());
    QCOMPARE(Motion::spring().valueForProgress(0), 0.0);
    QCOMPARE(Motion::spring().valueForProgress(1), 1.0);
    QVERIFY(Motion::springDuration(0.5) > Motion::springDuration(0.2));
}

void TestAssistantMotion::everyToolHasItsOwnSymbol_data()
{
    QTest::addColumn<QString>("symbol");
    for (const auto &[tool, symbol] : toolSymbols())
        QTest::newRow(qPrintable(tool)) << symbol;
}

void TestAssistantMotion::everyToolHasItsOwnSymbol()
{
    QFETCH(QString, symbol);
    registerAssistantGlyphs();
    QVERIFY2(hasSymbolGlyph(symbol), "no drawing: the gear stands in");
    const QImage drawn = picture(symbol, true);
    for (const auto &[tool, other] : toolSymbols()) {
        if (other == symbol)
            continue;
        QVERIFY2(picture(other, true) != drawn, qPrintable(tool + QStringLiteral(" draws the same picture")));
    }
    const auto all = toolSymbols();
    QCOMPARE(std::count_if(all.cbegin(), all.cend(), [&](const auto &row) { return row.second == symbol; }), 1);
}

// Each quick prompt of the tab, those for a selection too, shows a symbol of its own.
void TestAssistantMotion::quickPromptsHaveTheirOwnSymbols()
{
    PaneFixture pane;
    QTemporaryDir aiFolder;
    AISettings ai{aiFolder.path(), {}};
    BrowserServices services = pane.services(false);
    services.makeAgent = [](AgentMode mode) { return std::make_unique<FakeAgent>(mode); };
    BrowserState state(pane.dir.path(), services);
    AssistantPanel panel(state, ai);
    QCOMPARE(panel.quickPrompts().size(), 6);
    QList<QImage> pictures;
    for (QPushButton *prompt : panel.quickPrompts()) {
        const QString symbol = prompt->property("symbol").toString();
        QVERIFY2(hasSymbolGlyph(symbol), qPrintable(prompt->text()));
        QVERIFY2(!prompt->icon().isNull(), qPrintable(prompt->text()));
        const QImage drawn = picture(symbol, true);
        QVERIFY2(!pictures.contains(drawn), qPrintable(prompt->text()));
        pictures.append(drawn);
    }
}

// With the theme the machine has, a named symbol is the theme's picture, not the drawing.
void TestAssistantMotion::theThemeDrawsWhatItHas()
{
    if (IconTheme::icon({QStringLiteral("text-x-generic-symbolic"), QStringLiteral("text-x-generic")}).isNull())
        QSKIP("no icon theme with text-x-generic here");
    QVERIFY(picture(QStringLiteral("text-x-generic"), false) != picture(QStringLiteral("text-x-generic"), true));
    // The status symbols are always drawn.
    QCOMPARE(picture(QStringLiteral("emblem-ok"), false), picture(QStringLiteral("emblem-ok"), true));
}

void TestAssistantMotion::aMissingThemeIconIsDrawn()
{
    QTemporaryDir empty;
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName(), fallback = QIcon::fallbackThemeName();
    QIcon::setThemeSearchPaths({empty.path()});
    QIcon::setThemeName(QStringLiteral("nothing-here"));
    QIcon::setFallbackThemeName(QStringLiteral("nothing-here"));
    for (const auto &[tool, symbol] : toolSymbols()) // a size no other test painted: not from a kept picture
        QVERIFY2(picture(symbol, false, 23) == picture(symbol, true, 23), qPrintable(tool));
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
}

void TestAssistantMotion::foldEndsWhereTheStateSays_data()
{
    QTest::addColumn<bool>("motion");
    QTest::newRow("motion off") << false;
    QTest::newRow("motion on") << true;
}

// The card's state flips at once; with motion the box starts where it was and ends at the
// height of the new state, without motion it is there at once.
void TestAssistantMotion::foldEndsWhereTheStateSays()
{
    QFETCH(bool, motion);
    FoldFixture reference; // the heights, without motion
    const int folded = reference.cardHeight();
    reference.view.setExpanded(reference.card(), true);
    const int open = reference.cardHeight();
    QVERIFY(open > folded * 2);

    FoldFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    Motion::setEnabledOverride(motion);
    QCOMPARE(f.cardHeight(), folded);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.itemRect(1).topLeft() + QPoint(40, 12));
    QVERIFY(f.view.isExpanded(f.card()));
    QCOMPARE(f.view.isMoving(), motion);
    QCOMPARE(f.cardHeight(), motion ? folded : open);
    QTRY_VERIFY(!f.view.isMoving());
    QCOMPARE(f.cardHeight(), open);

    // Folding again, and a click half-way turns it back from where it is.
    f.view.setExpanded(f.card(), false);
    QVERIFY(!f.view.isExpanded(f.card()));
    QCOMPARE(f.cardHeight(), motion ? open : folded);
    if (motion) {
        QTRY_VERIFY(f.cardHeight() < open - 4);
        const int halfWay = f.cardHeight();
        f.view.setExpanded(f.card(), true);
        QVERIFY(f.view.isExpanded(f.card()));
        QCOMPARE(f.cardHeight(), halfWay);
        QTRY_VERIFY(!f.view.isMoving());
        QCOMPARE(f.cardHeight(), open);
        f.view.setExpanded(f.card(), false);
        QTRY_VERIFY(!f.view.isMoving());
    }
    QCOMPARE(f.cardHeight(), folded);
}

void TestAssistantMotion::aNewEntryGlidesIntoView_data()
{
    QTest::addColumn<bool>("motion");
    QTest::newRow("motion off") << false;
    QTest::newRow("motion on") << true;
}

void TestAssistantMotion::aNewEntryGlidesIntoView()
{
    QFETCH(bool, motion);
    MotionAgent agent;
    QList<ChatEntry> entries;
    for (int i = 0; i < 30; ++i)
        entries << motionEntry(Kind::assistant, QStringLiteral("Answer %1, long enough to take a few lines in a narrow panel.").arg(i));
    agent.setTranscript(entries);
    TranscriptView view(agent);
    view.resize(340, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const int before = bar->value();

    Motion::setEnabledOverride(motion);
    agent.append(motionEntry(Kind::assistant, QStringLiteral("A new answer\n\nwith a second paragraph")));
    QCOMPARE(view.items().size(), 31);
    QVERIFY(view.sticksToBottom());
    QCOMPARE(view.isMoving(), motion);
    QCOMPARE(bar->value(), motion ? before : bar->maximum());
    QTRY_VERIFY(!view.isMoving());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.itemRect(30).bottom() <= view.viewport()->height());
}

// The person's scroll wins over a glide at once, and the view stays where they put it.
void TestAssistantMotion::scrollingUpStopsTheGlide()
{
    MotionAgent agent;
    QList<ChatEntry> entries;
    for (int i = 0; i < 30; ++i)
        entries << motionEntry(Kind::assistant, QStringLiteral("Answer %1, long enough to take a few lines in a narrow panel.").arg(i));
    agent.setTranscript(entries);
    TranscriptView view(agent);
    view.resize(340, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Motion::setEnabledOverride(true);
    agent.append(motionEntry(Kind::assistant, QStringLiteral("A new answer")));
    QVERIFY(view.isMoving());
    view.verticalScrollBar()->setValue(50);
    QVERIFY(!view.isMoving());
    QVERIFY(!view.sticksToBottom());
    QCOMPARE(view.verticalScrollBar()->value(), 50);
    agent.append(motionEntry(Kind::assistant, QStringLiteral("Another")));
    QVERIFY(!view.isMoving());
    QCOMPARE(view.verticalScrollBar()->value(), 50);
}

QTEST_MAIN(TestAssistantMotion)
#include "tst_assistantmotion.moc"
