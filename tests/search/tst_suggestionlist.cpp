// The suggestion list under a search field: when it shows, how the keys move through it and
// choose, and that the highlight stays on its row while the rows change.
#include "browser/BrowserTestSupport.h"
#include "search/SearchSuggestionList.h"
#include "search/SearchSuggestions.h"
#include "core/VolumeCache.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct ListFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    std::unique_ptr<BrowserState> state;
    Insights::VolumeCache cache{[] { return QList<VolumeInfo>(); }};
    QWidget host;
    QLineEdit *field = nullptr;
    QLineEdit *other = nullptr;
    SearchSuggestionList *list = nullptr;

    ListFixture()
    {
        pane.settings->setStringList(QStringLiteral("recentQueries"), {"tax return", "q4 invoices"});
        state = std::make_unique<BrowserState>(root.path(), pane.services());
        field = new QLineEdit;
        other = new QLineEdit;
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addStretch(1);
        host.resize(600, 500);
        // The field and the pane's filter follow each other, as the window's toolbar makes them.
        QObject::connect(field, &QLineEdit::textEdited, state.get(), &BrowserState::setFilter);
        BrowserState *s = state.get();
        QObject::connect(s, &BrowserState::filterChanged, field, [this, s] {
            if (field->text() != s->filter())
                field->setText(s->filter());
        });
        list = new SearchSuggestionList(*state, *field, host, cache, nullptr);
        host.show();
        QApplication::setActiveWindow(&host);
    }
    // As a click gives it.
    [[nodiscard]] bool focusField()
    {
        other->setFocus(); // the window may have given the field the keyboard already
        if (!QTest::qWaitFor([this] { return other->hasFocus(); }))
            return false;
        field->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([this] { return field->hasFocus(); });
    }
    QString highlightedText() const
    {
        const int row = list->highlighted();
        return row < 0 ? QString() : list->suggestions().rows().at(row).text;
    }
};

} // namespace

class TestSuggestionList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWhileTheFieldHasTheKeyboard();
    void keysMoveAndChoose();
    void highlightFollowsItsRowWhileRowsChange();
    void clickChooses();
    void oneEscapeClosesTheListAndClearsTheFilter_data();
    void oneEscapeClosesTheListAndClearsTheFilter();
};

void TestSuggestionList::showsWhileTheFieldHasTheKeyboard()
{
    ListFixture f;
    f.other->setFocus();
    QTRY_VERIFY(f.other->hasFocus());
    QVERIFY(!f.list->isVisible());
    QVERIFY(!f.list->suggestions().isShown());
    // The keyboard merely handed back to the field does not cover the content.
    f.field->setFocus(Qt::ActiveWindowFocusReason);
    QTRY_VERIFY(f.field->hasFocus());
    QVERIFY(!f.list->isVisible());
    QTest::mouseClick(f.field, Qt::LeftButton); // a click into it does
    QVERIFY(f.list->isVisible());
    f.other->setFocus();
    QTRY_VERIFY(f.other->hasFocus());
    QVERIFY(!f.list->isVisible());
    QVERIFY(f.focusField());
    // An empty field offers the recent queries and example questions, under the field.
    QVERIFY(f.list->isVisible());
    QCOMPARE(f.list->list()->item(0)->text(), QStringLiteral("tax return"));
    QVERIFY(f.list->geometry().top() >= f.field->geometry().bottom());
    QVERIFY(f.list->suggestions().isShown());

    // Escape puts it away until the text is edited again.
    QTest::keyClick(f.field, Qt::Key_Escape);
    QVERIFY(!f.list->isVisible());
    QTest::keyClicks(f.field, QStringLiteral("q4 inv"));
    QVERIFY(f.list->isVisible());
    QCOMPARE(f.list->list()->item(0)->text(), QStringLiteral("Ask Velto: q4 inv"));

    // "?" alone has no rows: nothing is shown, though the list is still wanted.
    f.field->clear();
    QTest::keyClick(f.field, Qt::Key_Question);
    QVERIFY(!f.list->isVisible());
    QTest::keyClick(f.field, Qt::Key_Backspace);
    QVERIFY(f.list->isVisible());

    // The keyboard going elsewhere ends it, and the mount subscription with it.
    f.other->setFocus();
    QTRY_VERIFY(f.other->hasFocus());
    QVERIFY(!f.list->isVisible());
    QVERIFY(!f.list->suggestions().isShown());
}

void TestSuggestionList::oneEscapeClosesTheListAndClearsTheFilter_data()
{
    QTest::addColumn<bool>("listShown");
    QTest::newRow("with the list under the field") << true;
    // Put away by an earlier Escape's list, or never shown: the filter still goes.
    QTest::newRow("with no list shown") << false;
}

void TestSuggestionList::oneEscapeClosesTheListAndClearsTheFilter()
{
    QFETCH(bool, listShown);
    ListFixture f;
    QVERIFY(f.focusField());
    QTest::keyClicks(f.field, QStringLiteral("report"));
    QCOMPARE(f.state->filter(), QStringLiteral("report"));
    QVERIFY(f.list->isVisible());
    if (!listShown) {
        f.list->hide();
        QVERIFY(!f.list->isVisible());
    }
    QTest::keyClick(f.field, Qt::Key_Escape);
    QVERIFY(!f.list->isVisible());
    QCOMPARE(f.state->filter(), QString());
    QCOMPARE(f.field->text(), QString());
    QVERIFY(f.field->hasFocus());
}

void TestSuggestionList::keysMoveAndChoose()
{
    ListFixture f;
    QSignalSpy chosen(f.list, &SearchSuggestionList::chosen);
    QVERIFY(f.focusField());
    QTest::keyClicks(f.field, QStringLiteral("report"));
    const QList<SuggestionRow> rows = f.list->suggestions().rows();
    QCOMPARE(rows.last().completion, QStringLiteral("search: report"));

    // Return with nothing highlighted is the field's own: the list goes, nothing is chosen.
    QSignalSpy returned(f.field, &QLineEdit::returnPressed);
    QTest::keyClick(f.field, Qt::Key_Return);
    QCOMPARE(returned.size(), 1);
    QVERIFY(chosen.isEmpty());
    QVERIFY(!f.list->isVisible());

    QTest::keyClick(f.field, Qt::Key_T);
    QTest::keyClick(f.field, Qt::Key_Backspace);
    QVERIFY(f.list->isVisible());
    QCOMPARE(f.list->highlighted(), -1);
    QTest::keyClick(f.field, Qt::Key_Down);
    QCOMPARE(f.list->highlighted(), 0);
    QTest::keyClick(f.field, Qt::Key_Up); // up from the first row leaves the list
    QCOMPARE(f.list->highlighted(), -1);
    for (int i = 0; i < rows.size() + 2; ++i) // and down stops at the last
        QTest::keyClick(f.field, Qt::Key_Down);
    QCOMPARE(f.list->highlighted(), rows.size() - 1);
    QTest::keyClick(f.field, Qt::Key_Return);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toString(), QStringLiteral("search: report"));
    QCOMPARE(returned.size(), 1); // the field's own Return did not run as well
    QCOMPARE(f.state->filter(), QStringLiteral("search: report"));
    QCOMPARE(f.field->text(), QStringLiteral("search: report"));
    QVERIFY(!f.list->isVisible());
}

// The rows move under the highlight (a selection adds its question at the front): Return
// still chooses the row that was highlighted, not the one now at its place.
void TestSuggestionList::highlightFollowsItsRowWhileRowsChange()
{
    ListFixture f;
    QSignalSpy chosen(f.list, &SearchSuggestionList::chosen);
    QVERIFY(f.focusField());
    QTest::keyClick(f.field, Qt::Key_Down);
    QTest::keyClick(f.field, Qt::Key_Down);
    QTest::keyClick(f.field, Qt::Key_Down);
    const QString before = f.highlightedText();
    QCOMPARE(before, QStringLiteral("What's taking up space in this folder?"));
    QCOMPARE(f.list->highlighted(), 2);

    f.state->setSelection({f.root.filePath(QStringLiteral("a.txt"))});
    QCOMPARE(f.list->suggestions().rows().at(2).text, QStringLiteral("What's in the selected files?"));
    QCOMPARE(f.list->highlighted(), 3);
    QCOMPARE(f.list->list()->currentRow(), 3);
    QTest::keyClick(f.field, Qt::Key_Return);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toString(), before);
}

void TestSuggestionList::clickChooses()
{
    ListFixture f;
    QSignalSpy chosen(f.list, &SearchSuggestionList::chosen);
    QVERIFY(f.focusField());
    QTest::keyClicks(f.field, QStringLiteral("q4 invoices"));
    QListWidget *rows = f.list->list();
    QCOMPARE(rows->item(0)->text(), QStringLiteral("Ask Velto: q4 invoices"));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toString(), QStringLiteral("? q4 invoices"));
    QVERIFY(!f.list->isVisible());
}

QTEST_MAIN(TestSuggestionList)
#include "tst_suggestionlist.moc"
