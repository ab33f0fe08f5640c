#include "core/TextFolding.h"

#include <QTest>

#include <random>

// The byte-level search and folding must agree with folding the decoded text.
class TestTextFolding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findAgreesWithALetterByLetterSearch();
    void foldingRunsEqualsFoldingTheWholeText();
};

namespace {

qsizetype naiveFind(const std::string &bytes, const std::string &lowerWord, qsizetype from)
{
    for (qsizetype i = from; i + qsizetype(lowerWord.size()) <= qsizetype(bytes.size()); ++i) {
        bool same = true;
        for (size_t k = 0; k < lowerWord.size() && same; ++k) {
            char c = bytes[size_t(i) + k];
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

// Every length around the 16-byte steps, every start, words whose ends are letters and others,
// and bytes that are not ASCII beside them.
void TestTextFolding::findAgreesWithALetterByLetterSearch()
{
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'A', 'b', 'B', '-', '@', '`', '\xc3', '\xa9', '\xe1', 'z'};
    const std::vector<std::string> words = {"a", "ab", "ba", "a-b", "@a", "ab`", "aba-b", "-"};
    for (int length = 0; length < 70; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string bytes;
            for (int i = 0; i < length; ++i)
                bytes.push_back(alphabet[random() % sizeof alphabet]);
            for (const std::string &word : words) {
                for (qsizetype from = 0; from <= length; from += 5) {
                    const qsizetype expected = naiveFind(bytes, word, from);
                    const qsizetype found = findIgnoringAsciiCase(bytes, word, from);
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
    const QStringList pieces = {"a", "B", " ", "\n", "é", "e\u0301", "\u0301", "\uFB03", "\u0130", "ß", "Σ", "ς", "日本",
                                "\uFF21", "\u212A", "Å", "A\u030A", "\u00BD", "\U0001F600", "\u20DD"};
    for (int round = 0; round < 2000; ++round) {
        QString text;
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

QTEST_APPLESS_MAIN(TestTextFolding)
#include "tst_textfolding.moc"
