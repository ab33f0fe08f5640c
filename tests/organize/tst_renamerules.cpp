// The rename rules on single names: each rule, their order, and the extension; names whose
// bytes are not UTF-8 keep those bytes.
#include "organize/RenameRules.h"

#include <QTest>

// Checks how a set of rename rules turns one name into another, purely on strings and without
// touching a disk. Tables of rules, input names and expected names are built by the data slots,
// and the matching slot fetches a row, calls RenameRules::apply and compares the result's name,
// looking at its optional error as well. The date and the item's index are passed in as arguments,
// so results do not depend on the clock or on other rows. The metatype declaration lets Qt Test
// carry a RenameRules value as a table column.
Q_DECLARE_METATYPE(RenameRules)

namespace {

// One fixed moment for the whole apply table, so rows that add a date can expect literal text such
// as 2024-03-05.
QDateTime march5()
{
    return QDateTime(QDate(2024, 3, 5), QTime(12, 0));
}

// By default the text is plain and matched without regard to case; the last two flags turn on
// regular expressions and exact case.
RenameRules findReplace(const QString &find, const QString &replace, bool regex = false, bool matchCase = false)
{
    RenameRules r;
    r.find = find;
    r.replace = replace;
    r.regex = regex;
    r.matchCase = matchCase;
    return r;
}

// The number an item gets is start + index * step, filled with zeros to at least padding digits.
// The separator stands between the number and the name.
RenameRules numbered(RenameRules::NumberPosition position, qint64 start, qint64 step, qint64 padding,
                     const QString &separator = QStringLiteral(" "))
{
    RenameRules r;
    r.number = true;
    r.numberPosition = position;
    r.start = start;
    r.step = step;
    r.padding = padding;
    r.separator = separator;
    return r;
}

// A name with the byte 0xE9 that is not UTF-8, as FileNames gives it.
QString latin1Cafe(const QString &tail)
{
    return QStringLiteral("caf") + QChar(0xDCE9) + tail;
}

} // namespace

class TestRenameRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the column names there must match the QFETCH names here.
    void apply_data();
    void apply();
    void numberTexts_data();
    void numberTexts();
    void invalidPatternFailsForEveryName();
    void bytesThatAreNotUtf8Stay_data();
    void bytesThatAreNotUtf8Stay();
    void labelsAndRawValues();
};

void TestRenameRules::apply_data()
{
    QTest::addColumn<RenameRules>("rules");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFolder");
    // Zero-based place of the item in its batch; it only shows in rows that number.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    using P = RenameRules::NumberPosition;
    // Fixes the baseline: default rules change nothing, so in the rows below a change comes from
    // the fields that row sets.
    QTest::newRow("defaults leave the name") << RenameRules() << "Some File.TXT" << false << 0 << "Some File.TXT";
    QTest::newRow("find and replace keeps the extension")
        << findReplace("IMG_", "Trip ") << "IMG_0042.JPG" << false << 0 << "Trip 0042.JPG";
    QTest::newRow("find ignores case unless asked")
        << findReplace("img_", "Trip ") << "IMG_0042.JPG" << false << 0 << "Trip 0042.JPG";
    QTest::newRow("match case finds nothing in the other case")
        << findReplace("img_", "Trip ", false, true) << "IMG_0042.JPG" << false << 0 << "IMG_0042.JPG";
    // Only the base "jpg photo" is searched. The extension has been split off, so the second "jpg"
    // stays.
    QTest::newRow("find never touches the extension")
        << findReplace("jpg", "png") << "jpg photo.jpg" << false << 0 << "png photo.jpg";
    QTest::newRow("empty replace removes every occurrence")
        << findReplace(" copy", "") << "a copy copy.txt" << false << 0 << "a.txt";
    // On the base "2024-11 notes", $1 is 2024 and $2 is 11, so the match becomes "11-2024" and the
    // rest is kept.
    QTest::newRow("regex groups") << findReplace("(\\d+)-(\\d+)", "$2-$1", true) << "2024-11 notes.txt" << false << 0
                                  << "11-2024 notes.txt";
    QTest::newRow("regex ignores case unless asked") << findReplace("^img", "pic", true) << "IMG_1.png" << false << 0
                                                     << "pic_1.png";
    // $x names no group and is copied as text, then $1 gives "a": together "$xa".
    QTest::newRow("a dollar without a digit is itself")
        << findReplace("(a)", "$x$1", true) << "a.txt" << false << 0 << "$xa.txt";
    // The C++ literal is \$1 at run time. The backslash makes the dollar plain text, and the 1
    // after it is then an ordinary digit.
    QTest::newRow("a backslash takes the next character as it is")
        << findReplace("(a)", "\\$1", true) << "a.txt" << false << 0 << "$1.txt";
    // The pattern has one group, so $10 is read as $1 followed by a literal 0, giving "a0".
    QTest::newRow("group digits stop where no such group exists")
        << findReplace("(a)", "$10", true) << "a.txt" << false << 0 << "a0.txt";
    QTest::newRow("every match is replaced") << findReplace("o", "0", true) << "foo bo.txt" << false << 0 << "f00 b0.txt";

    RenameRules title;
    title.caseMode = RenameRules::CaseMode::title;
    title.extMode = RenameRules::ExtMode::lower;
    // Title case also lowers the rest of a word: FILE becomes File.
    QTest::newRow("title case and lowercase extension") << title << "my summer FILE.PDF" << false << 0 << "My Summer File.pdf";
    RenameRules sentence;
    sentence.caseMode = RenameRules::CaseMode::sentence;
    QTest::newRow("sentence case") << sentence << "hELLO wORLD.txt" << false << 0 << "Hello world.txt";
    // The first character is the digit 2, and the capital is not passed on to the "n" behind it.
    QTest::newRow("sentence case after a digit has no capital") << sentence << "2nd TRY.txt" << false << 0 << "2nd try.txt";
    RenameRules upper;
    upper.caseMode = RenameRules::CaseMode::upper;
    // The capital form of ß is two letters, so the base grows from six characters to seven; case
    // mapping cannot work in place character by character.
    QTest::newRow("upper case leaves the extension") << upper << "straße.txt" << false << 0 << "STRASSE.txt";
    RenameRules lower;
    lower.caseMode = RenameRules::CaseMode::lower;
    lower.extMode = RenameRules::ExtMode::upper;
    QTest::newRow("lower case, upper extension") << lower << "ReadMe.md" << false << 0 << "readme.MD";

    RenameRules affixes;
    affixes.prefix = "A-";
    affixes.suffix = "-Z";
    QTest::newRow("prefix and suffix around the base") << affixes << "name.txt" << false << 0 << "A-name-Z.txt";
    // With isFolder set nothing is split at the dot, so the suffix lands after 2024 and not before
    // it.
    QTest::newRow("a folder's whole name is the base") << affixes << "photos.2024" << true << 0 << "A-photos.2024-Z";

    RenameRules paris = numbered(P::replace, 7, 1, 3);
    paris.prefix = "Paris ";
    // Index 2 gives 7 + 2 * 1 = 9, padded to three digits as 009. The number takes the place of
    // "x", and the prefix goes in front of it.
    QTest::newRow("numbering replaces the name, prefix kept") << paris << "x.heic" << false << 2 << "Paris 009.heic";
    QTest::newRow("number before with its separator") << numbered(P::before, 1, 1, 2, "_") << "a.txt" << false << 0
                                                      << "01_a.txt";
    QTest::newRow("number after the suffix") << numbered(P::after, 1, 1, 2) << "a.txt" << false << 4 << "a 05.txt";
    QTest::newRow("step 0 gives every item one number") << numbered(P::replace, 1, 0, 2) << "b.txt" << false << 9 << "01.txt";
    // 998 + 3 * 1 = 1001 has four digits; padding 2 is a minimum width, not a limit.
    QTest::newRow("longer numbers are not cut") << numbered(P::after, 998, 1, 2, "-") << "a.txt" << false << 3 << "a-1001.txt";

    RenameRules change;
    change.extMode = RenameRules::ExtMode::change;
    change.newExt = ".md";
    QTest::newRow("folders keep their dotted names") << change << "Folder.v2" << true << 0 << "Folder.v2";
    // A leading dot does not start an extension, so the whole of ".bashrc" is the base and the new
    // extension is appended.
    QTest::newRow("a dotfile is a name without extension") << change << ".bashrc" << false << 0 << ".bashrc.md";
    QTest::newRow("change gives a file without one an extension") << change << "Makefile" << false << 0 << "Makefile.md";
    RenameRules tarball = change;
    tarball.newExt = " .tar.gz. ";
    // Spaces and dots around the typed extension are dropped, leaving "tar.gz", which replaces
    // "tgz".
    QTest::newRow("change keeps inner dots") << tarball << "backup.tgz" << false << 0 << "backup.tar.gz";
    RenameRules nothing = change;
    nothing.newExt = " . ";
    // Trimming " . " leaves nothing, and the dot before the extension goes too.
    QTest::newRow("change to nothing leaves no extension") << nothing << "a.txt" << false << 0 << "a";
    RenameRules remove;
    remove.extMode = RenameRules::ExtMode::remove;
    // Only the part after the last dot counts as the extension, so ".tar" stays.
    QTest::newRow("remove") << remove << "archive.tar.gz" << false << 0 << "archive.tar";
    RenameRules shout;
    shout.extMode = RenameRules::ExtMode::upper;
    QTest::newRow("a name ending in a dot has no extension") << shout << "notes." << false << 0 << "notes.";

    RenameRules dated;
    dated.dateSource = RenameRules::DateSource::modified;
    dated.dateSeparator = "_";
    QTest::newRow("date before with its separator") << dated << "receipt.pdf" << false << 0 << "2024-03-05_receipt.pdf";
    // The order shows here: the number replaces "scan", the prefix makes it "Receipt 01", and the
    // date goes in front with the default separator, a space.
    RenameRules receipt = numbered(P::replace, 1, 1, 2);
    receipt.prefix = "Receipt ";
    receipt.dateSource = RenameRules::DateSource::modified;
    QTest::newRow("the date goes outside the number and the prefix")
        << receipt << "scan.pdf" << false << 0 << "2024-03-05 Receipt 01.pdf";
    RenameRules compact;
    // The today source also takes the moment passed to apply, which is why the fixed date is
    // expected here.
    compact.dateSource = RenameRules::DateSource::today;
    compact.dateFormat = RenameRules::DateFormat::ymdCompact;
    compact.datePosition = RenameRules::DatePosition::after;
    compact.dateSeparator = "";
    QTest::newRow("compact date after, no separator") << compact << "a.txt" << false << 0 << "a20240305.txt";
    // Copied from compact, so the date still goes after the name; only its format and separator
    // differ.
    RenameRules month = compact;
    month.dateFormat = RenameRules::DateFormat::ym;
    month.dateSeparator = " - ";
    QTest::newRow("year and month") << month << "a.txt" << false << 0 << "a - 2024-03.txt";
}

void TestRenameRules::apply()
{
    QFETCH(RenameRules, rules);
    QFETCH(QString, name);
    QFETCH(bool, isFolder);
    QFETCH(int, index);
    QFETCH(QString, expected);
    const RenameRules::Result result = rules.apply(name, isFolder, index, march5());
    // Checked before the name, so a row whose rules fail reports the error text and not just a
    // mismatch.
    QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.name, expected);
}

void TestRenameRules::numberTexts_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<qint64>("padding");
    QTest::addColumn<QString>("expected");
    // Padding counts digits and not the sign: -3 with padding 2 is "-03", three characters long.
    QTest::newRow("-3") << qint64(-3) << qint64(2) << "-03";
    QTest::newRow("-1") << qint64(-1) << qint64(2) << "-01";
    QTest::newRow("0") << qint64(0) << qint64(2) << "00";
    QTest::newRow("1") << qint64(1) << qint64(2) << "01";
    QTest::newRow("-5 padded to 3") << qint64(-5) << qint64(3) << "-005";
    QTest::newRow("padding 0") << qint64(7) << qint64(0) << "7";
    // The magnitude of this value does not fit in a qint64, so negating it to format the digits
    // would overflow.
    QTest::newRow("smallest number") << std::numeric_limits<qint64>::min() << qint64(2) << "-9223372036854775808";
}

void TestRenameRules::numberTexts()
{
    QFETCH(qint64, number);
    QFETCH(qint64, padding);
    QFETCH(QString, expected);
    QCOMPARE(renameNumberText(number, padding), expected);
    // Through the rules: start -3, step 1, padding 2 over indexes 0…4.
    if (padding == 2 && number >= -3 && number <= 1) {
        // Runs the same expectation through apply, relying on the default step and padding. For -1
        // the index is 2, and -3 + 2 * 1 gives "-01.txt". The condition above keeps out rows with
        // other padding and the smallest number, for which number + 3 is no valid index.
        RenameRules rules;
        rules.number = true;
        rules.numberPosition = RenameRules::NumberPosition::replace;
        rules.start = -3;
        QCOMPARE(rules.apply("x.txt", false, number + 3, std::nullopt).name, expected + ".txt");
    }
}

void TestRenameRules::invalidPatternFailsForEveryName()
{
    // An unclosed group does not compile as a regular expression.
    const RenameRules rules = findReplace("(", "", true);
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("(.txt"), QStringLiteral("folder")}) {
        const RenameRules::Result result = rules.apply(name, false, 0, std::nullopt);
        QVERIFY2(result.error && !result.error->isEmpty(), qPrintable(name));
        // A failed rule hands back the name it was given, even for "folder", where the pattern's
        // text does not occur.
        QCOMPARE(result.name, name);
    }
    // The same text as plain text is fine.
    QCOMPARE(findReplace("(", "[").apply("(a).txt", false, 0, std::nullopt).name, QStringLiteral("[a).txt"));
}

void TestRenameRules::bytesThatAreNotUtf8Stay_data()
{
    QTest::addColumn<RenameRules>("rules");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    RenameRules upper;
    upper.caseMode = RenameRules::CaseMode::upper;
    upper.extMode = RenameRules::ExtMode::upper;
    // The byte is held as the lone surrogate 0xDCE9, which has no upper case and must come through
    // unchanged between the changed letters.
    QTest::newRow("upper case") << upper << latin1Cafe(".txt") << QString("CAF" + QString(QChar(0xDCE9)) + ".TXT");
    RenameRules title;
    title.caseMode = RenameRules::CaseMode::title;
    QTest::newRow("title case") << title << latin1Cafe(" au lait.txt")
                                << QString("Caf" + QString(QChar(0xDCE9)) + " Au Lait.txt");
    // The dot has to match the lone surrogate as one character: $1 is that byte and $2 is "noir",
    // so they swap places. A lone surrogate is not valid UTF-16, which a regular expression engine
    // may refuse to search.
    QTest::newRow("a pattern matches around the byte")
        << findReplace("caf(.) (\\w+)", "$2 caf$1", true) << latin1Cafe(" noir.txt")
        << QString("noir caf" + QString(QChar(0xDCE9)) + ".txt");
    QTest::newRow("plain find beside the byte") << findReplace("caf", "tea") << latin1Cafe(".txt")
                                                << QString("tea" + QString(QChar(0xDCE9)) + ".txt");
    // The leading :: is needed because the new variable already hides the helper of the same name
    // inside its own initializer.
    RenameRules numbered = ::numbered(RenameRules::NumberPosition::before, 1, 1, 2);
    QTest::newRow("a byte in the extension") << numbered << QString("a." + QString(QChar(0xDCFF)))
                                             << QString("01 a." + QString(QChar(0xDCFF)));
}

void TestRenameRules::bytesThatAreNotUtf8Stay()
{
    QFETCH(RenameRules, rules);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const RenameRules::Result result = rules.apply(name, false, 0, std::nullopt);
    QVERIFY(!result.error);
    QCOMPARE(result.name, expected);
}

void TestRenameRules::labelsAndRawValues()
{
    QStringList labels;
    // Follows the order of caseModes, so reordering that list fails here as well as changing a
    // label.
    for (RenameRules::CaseMode mode : RenameRules::caseModes)
        labels << RenameRules::label(mode);
    QCOMPARE(labels, QStringList({"Keep", "lowercase", "UPPERCASE", "Title Case", "Sentence case"}));
    labels.clear();
    // Joins label and pattern to show that they agree: the labels are one sample date, 3 December
    // 2026, written in the format's own pattern.
    for (RenameRules::DateFormat format : RenameRules::dateFormats)
        labels << RenameRules::label(format) + "=" + RenameRules::pattern(format);
    QCOMPARE(labels, QStringList({"2026-12-03=yyyy-MM-dd", "20261203=yyyyMMdd", "2026-12=yyyy-MM"}));
    QCOMPARE(RenameRules::rawValue(RenameRules::ExtMode::change), QStringLiteral("change"));
    QCOMPARE(RenameRules::label(RenameRules::DateSource::none), QStringLiteral("Don't add"));
    // Equality is field by field: the sheet's Reset and its recompute rely on it.
    RenameRules changed;
    // Any value other than the default step will do; one differing field must make the rules
    // unequal.
    changed.step = 2;
    QVERIFY(!(changed == RenameRules()));
    QVERIFY(RenameRules() == RenameRules());
}

// Runs without an application object, since these tests need no event loop.
QTEST_APPLESS_MAIN(TestRenameRules)
#include "tst_renamerules.moc"
