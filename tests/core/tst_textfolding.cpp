/*
 * Holds the byte-level text functions to slower references: a letter-by-letter search, the folding
 * of decoded text and a split into ASCII stretches. The randomised checks draw from fixed seeds,
 * so a failing mix comes back on the next run. Two checks belong together: a table pins what
 * mayFoldToAscii answers for chosen bytes, and a random run then tests what a false answer
 * promises about the folded text. No state passes from one test to another.
 */
#include "core/TextFolding.h"

#include <QList>
#include <QTest>

#include <random>

// The byte-level search and folding must agree with folding the decoded text.
class TestTextFolding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findAgreesWithALetterByLetterSearch();
    void isAsciiFindsABytePastSevenBitsAnywhere();
    void foldingRunsEqualsFoldingTheWholeText();
    void mayFoldToAscii_data();
    void mayFoldToAscii();
    void textThatCannotFoldToAsciiKeepsItsAsciiStretches();
};

namespace {

// Tries each start in turn and returns the first match, or -1. The word must already be in lower
// case, because only the bytes of the text are lowered here.
qsizetype naiveFind(const std::string &bytes, const std::string &lowerWord, qsizetype from)
{
    // A word may end exactly where the text ends: with 5 bytes and a word of 2 the last start is
    // 3. A word longer than the rest never enters the loop.
    for (qsizetype i = from; i + qsizetype(lowerWord.size()) <= qsizetype(bytes.size()); ++i) {
        bool same = true;
        for (size_t k = 0; k < lowerWord.size() && same; ++k) {
            char c = bytes[size_t(i) + k];
            // Only A to Z move. '@' (64) and '`' (96) are also 32 apart, just outside the letters,
            // and must not match each other.
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
            same = c == lowerWord[k];
        }
        if (same)
            return i;
    }
    return -1;
}

} // namespace

// The text is read in steps of 64 and 8 bytes: one byte past seven bits at any place, in texts
// of every length around those steps, makes it other than ASCII.
void TestTextFolding::isAsciiFindsABytePastSevenBitsAnywhere()
{
    // 140 is two steps of 64, one of 8 and 4 single bytes, so a text can end in each kind of step.
    // Length 0 expects the empty text to count as ASCII.
    for (int length = 0; length <= 140; ++length) {
        std::string text(size_t(length), 'a');
        QVERIFY(isAscii(text));
        for (int at = 0; at < length; ++at) {
            // The lowest and the highest byte with the top bit set.
            for (char other : {'\x80', '\xff'}) {
                text[size_t(at)] = other;
                QVERIFY2(!isAscii(text), qPrintable(QStringLiteral("length %1, at %2").arg(length).arg(at)));
                // 0x7f is the last ASCII value, one below the first that must be refused.
                text[size_t(at)] = '\x7f';
                QVERIFY(isAscii(text));
                // Put back so that the next place is tested with a single odd byte in the text.
                text[size_t(at)] = 'a';
            }
        }
    }
}

// Every length around the 16-byte steps, every start, words whose ends are letters and others,
// and bytes that are not ASCII beside them.
void TestTextFolding::findAgreesWithALetterByLetterSearch()
{
    std::mt19937 random(7);
    // '\xe1' is 'a' with the top bit set, so a comparison that loses this bit would report a false
    // match.
    const char alphabet[] = {'a', 'A', 'b', 'B', '-', '@', '`', '\xc3', '\xa9', '\xe1', 'z'};
    const std::vector<std::string> words = {"a", "ab", "ba", "a-b", "@a", "ab`", "aba-b", "-"};
    for (int length = 0; length < 70; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string bytes;
            for (int i = 0; i < length; ++i)
                bytes.push_back(alphabet[random() % sizeof alphabet]);
            for (const std::string &word : words) {
                // The start may equal the length, where nothing is left to search and -1 is
                // expected.
                for (qsizetype from = 0; from <= length; from += 5) {
                    const qsizetype expected = naiveFind(bytes, word, from);
                    const qsizetype found = findIgnoringAsciiCase(bytes, word, from);
                    // The message is built only on a mismatch. Latin-1 turns each byte into one
                    // character, so places in the printed text are byte offsets.
                    if (found != expected)
                        QFAIL(qPrintable(QStringLiteral("\"%1\" in \"%2\" from %3: %4, expected %5")
                                             .arg(QString::fromStdString(word), QString::fromLatin1(bytes.data(), qsizetype(bytes.size())))
                                             .arg(from).arg(found).arg(expected)));
                }
            }
        }
    }
}

void TestTextFolding::foldingRunsEqualsFoldingTheWholeText()
{
    std::mt19937 random(11);
    // Loose marks such as U+0301 can land behind any other piece, also across a join, where
    // folding run by run could differ from folding the whole.
    const QStringList pieces = {"a", "B", " ", "\n", "é", "e\u0301", "\u0301", "\uFB03", "\u0130", "ß", "Σ", "ς", "日本",
                                "\uFF21", "\u212A", "Å", "A\u030A", "\u00BD", "\U0001F600", "\u20DD"};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // 0 to 11 pieces, so the empty text is covered as well.
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % pieces.size())];
        const QByteArray utf8 = text.toUtf8();
        std::string folded;
        foldUtf8ForSearch(std::string_view(utf8.constData(), size_t(utf8.size())), folded);
        const QByteArray expected = foldForSearch(text).toUtf8();
        QCOMPARE(QByteArray::fromStdString(folded), expected);
    }
}

void TestTextFolding::mayFoldToAscii_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("may");
    QTest::newRow("ASCII only") << QByteArray("static volatile int") << false;
    QTest::newRow("another script") << QString("\u65E5\u672C\u8A9E volatile").toUtf8() << false;
    // Losing an accent is not enough for true: what remains must be able to be ASCII.
    QTest::newRow("Greek with an accent: it goes, Greek stays") << QString("\u03A3\u039F\u03A6\u038A\u0391").toUtf8() << false;
    QTest::newRow("Greek without accents") << QString("\u03A3\u039F\u03A6\u0399\u0391 \u03C9").toUtf8() << false;
    QTest::newRow("sharp s stays itself") << QString("Stra\u00DFe").toUtf8() << false;
    QTest::newRow("accented letter") << QString("vol\u00E1tile").toUtf8() << true;
    QTest::newRow("combining mark alone") << QString("vola\u0301tile").toUtf8() << true;
    QTest::newRow("ligature") << QString("\uFB01le").toUtf8() << true;
    QTest::newRow("fullwidth letter") << QString("\uFF21").toUtf8() << true;
    QTest::newRow("Kelvin sign") << QString("\u212A").toUtf8() << true;
    QTest::newRow("emoji") << QString("\U0001F600").toUtf8() << false;
    QTest::newRow("bytes that are not UTF-8") << QByteArray("\xff\xfe\xc0\x80\xed\xa0\x80 x") << false;
    // The first two bytes begin a three-byte sequence. The scan has to give it up at \xc3 and
    // still see the accented letter that starts there.
    QTest::newRow("accent after a cut sequence") << QByteArray("\xe2\x82\xc3\xa9") << true;
    QTest::newRow("accent after a stray continuation byte") << QByteArray("\x82\xc3\xa9") << true;
    QTest::newRow("cut sequence at the end") << QByteArray("abc\xe2\x82") << false;
    // In UTF-8 \xe9 opens a three-byte sequence, and with nothing behind it no accented letter is
    // decoded.
    QTest::newRow("Latin-1 accent") << QByteArray("caf\xe9") << false;
}

void TestTextFolding::mayFoldToAscii()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, may);
    // The leading :: reaches the free function; the bare name would mean this test method.
    QCOMPARE(::mayFoldToAscii(std::string_view(bytes.constData(), size_t(bytes.size()))), may);
}

namespace {

// The stretches of ASCII bytes, in order.
QList<QByteArray> asciiStretches(const QByteArray &bytes)
{
    QList<QByteArray> stretches;
    QByteArray current;
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) < 0x80) {
            current += c;
        } else if (!current.isEmpty()) {
            stretches.append(current);
            current.clear();
        }
    }
    // A stretch that runs to the end has no other byte behind it to close it.
    if (!current.isEmpty())
        stretches.append(current);
    return stretches;
}

} // namespace

// What the search relies on: when nothing can fold to ASCII, folding only lower-cases the
// ASCII stretches and keeps them apart, so a case-blind search of the raw bytes is exact.
void TestTextFolding::textThatCannotFoldToAsciiKeepsItsAsciiStretches()
{
    std::mt19937 random(13);
    // Broken pieces can join into valid text: "\xe2\x82" followed by "\x82" is U+2082, a subscript
    // two.
    const QList<QByteArray> pieces = {"a", "B", "vol", "Tile", " ", "\n", QString("é").toUtf8(), QString("\u0301").toUtf8(),
                                      QString("\uFB03").toUtf8(), QString("ß").toUtf8(), QString("Σ").toUtf8(),
                                      QString("日本").toUtf8(), QString("\uFF21").toUtf8(), QString("\u00BD").toUtf8(),
                                      QString("\U0001F600").toUtf8(), QString("Ж").toUtf8(), "\xff", "\xe2\x82", "\xc0\x80",
                                      "\xed\xa0\x80", "\x82"};
    int unfoldable = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes;
        const int count = int(random() % 10);
        for (int i = 0; i < count; ++i)
            bytes += pieces[int(random() % pieces.size())];
        if (::mayFoldToAscii(std::string_view(bytes.constData(), size_t(bytes.size()))))
            continue;
        ++unfoldable;
        std::string folded;
        foldUtf8ForSearch(std::string_view(bytes.constData(), size_t(bytes.size())), folded);
        QCOMPARE(asciiStretches(QByteArray::fromStdString(folded)), asciiStretches(bytes.toLower()));
    }
    // Guards against a hollow pass: if nearly every mix were skipped above, the comparison would
    // hardly have run.
    QVERIFY(unfoldable > 500);
}

QTEST_APPLESS_MAIN(TestTextFolding)
#include "tst_textfolding.moc"
