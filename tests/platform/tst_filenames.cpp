/*
 * Feeds file names as raw bytes through the conversion to QString and back, and expects the same
 * bytes at the end even where they are not valid UTF-8. Such a byte travels in the text as a lone
 * low surrogate from U+DC80 to U+DCFF, while the text made for people shows U+FFFD in its place
 * and so cannot be turned back. Data tables pair the forms of a name, and the tests check both
 * directions on the same row, also for percent-encoding. The last test goes to the disk, where two
 * folders that look alike must stay apart.
 */
#include "platform/FileNames.h"
#include "platform/OwnFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// QtTest calls a slot ending in _data to fill a table, then runs the slot of the same name without
// that ending once for each row. The two must agree on column names and types, since QFETCH looks
// a column up by name at run time.
class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kernelNamesGoBothWays_data();
    void kernelNamesGoBothWays();
    void astralCharactersAreNeverBytes_data();
    void astralCharactersAreNeverBytes();
    void everyAstralCharacterIsText();
    void percentEncodingKeepsTheBytes_data();
    void percentEncodingKeepsTheBytes();
    void fileUris_data();
    void fileUris();
    void ownFilesReachTheListedFolder();
};

void TestFileNames::kernelNamesGoBothWays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");   // what Qt sees
    QTest::addColumn<QString>("shown");  // what a person sees
    // An escaped byte is 0xDC00 plus its value, so 0xFF becomes U+DCFF. Valid UTF-8 never decodes
    // to a lone surrogate, which keeps escapes apart from real characters.
    const QString escapedFF = QStringLiteral("x") + QChar(0xDCFF);
    QTest::newRow("ascii") << QByteArray("notes.txt") << "notes.txt" << "notes.txt";
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80") << QString::fromUtf8("café € 😀")
                           << QString::fromUtf8("café € 😀");
    // The lossy decoding turned this into "x\uFFFD", the name of another file.
    QTest::newRow("a byte that is no utf-8") << QByteArray("x\xff") << escapedFF << QString::fromUtf8("x\xef\xbf\xbd");
    // Looks the same as the row above when shown, but these three bytes are valid UTF-8 and decode
    // to a real U+FFFD. The two names must differ as text, or one file would be reached under the
    // name of the other.
    QTest::newRow("the replacement character itself") << QByteArray("x\xef\xbf\xbd") << QString::fromUtf8("x\xef\xbf\xbd")
                                                       << QString::fromUtf8("x\xef\xbf\xbd");
    QTest::newRow("latin-1 name") << QByteArray("r\xe9sum\xe9") << QStringLiteral("r") + QChar(0xDCE9) + "sum" + QChar(0xDCE9)
                                  << QString::fromUtf8("r\xef\xbf\xbdsum\xef\xbf\xbd");
    // E2 82 begins the three bytes of € (E2 82 AC) and stops early. Each byte is escaped by
    // itself, so the way back needs no memory of where the sequence broke off.
    QTest::newRow("cut-off sequence") << QByteArray("a\xe2\x82") << QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82)
                                      << QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd");
    // By its bit pattern ED A0 80 would be U+D800, but UTF-8 does not allow surrogates. All three
    // bytes are escaped instead of yielding a surrogate that could pair with a neighbour.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString() + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80)
                                       << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // C0 AF is a two-byte spelling of 0x2F, the slash, which UTF-8 forbids. Decoded leniently, it
    // would put a path separator into a name that has none.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString() + QChar(0xDCC0) + QChar(0xDCAF)
                                    << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd");
    // Invisible format characters show as their codes: a name cannot read as another.
    QTest::newRow("leading byte-order mark") << QByteArray("\xef\xbb\xbfname") << QString(QChar(0xFEFF)) + "name"
                                             << QStringLiteral("[U+FEFF]name");
    QTest::newRow("right-to-left override") << QByteArray("backup\xe2\x80\xaetxt.sh")
                                            << QStringLiteral("backup") + QChar(0x202E) + "txt.sh"
                                            << QStringLiteral("backup[U+202E]txt.sh");
    // The literals are split where a letter from a to f follows an escape: C++ would read \xa6 and
    // a following a as one longer hex number.
    QTest::newRow("isolates, marks and zero-width spaces")
        << QByteArray("\xe2\x81\xa6" "a\xe2\x81\xa9\xe2\x80\x8f\xe2\x80\x8b" "b\xd8\x9c")
        << QString(QChar(0x2066)) + "a" + QChar(0x2069) + QChar(0x200F) + QChar(0x200B) + "b" + QChar(0x061C)
        << QStringLiteral("[U+2066]a[U+2069][U+200F][U+200B]b[U+061C]");
    // U+E0041 is stored as the pair DB40 DC41, since 0xE0041 - 0x10000 = 0xD0041, whose upper ten
    // bits are 0x340 and lower ten 0x41. It must show as one code, not as one for each half.
    QTest::newRow("a tag character past the first plane") << QByteArray("a\xf3\xa0\x81\x81")
                                                          << QStringLiteral("a") + QChar(0xDB40) + QChar(0xDC41)
                                                          << QStringLiteral("a[U+E0041]");
    // U+200D is judged by its neighbours: between the two emoji it joins them into one picture and
    // is kept, between a and b it would be invisible and is spelled out.
    QTest::newRow("a joiner between emoji stays, elsewhere it shows")
        << QByteArray("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 a\xe2\x80\x8d" "b")
        << QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 a\xe2\x80\x8d" "b")
        << QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 a[U+200D]b");
    QTest::newRow("an Arabic name is not hidden") << QByteArray("\xd8\xaa\xd9\x82\xd8\xb1\xd9\x8a\xd8\xb1.txt")
                                                  << QString::fromUtf8("\xd8\xaa\xd9\x82\xd8\xb1\xd9\x8a\xd8\xb1.txt")
                                                  << QString::fromUtf8("\xd8\xaa\xd9\x82\xd8\xb1\xd9\x8a\xd8\xb1.txt");
    QTest::newRow("a path") << QByteArray("/home/al/x\xff/y") << QStringLiteral("/home/al/x") + QChar(0xDCFF) + "/y"
                            << QString::fromUtf8("/home/al/x\xef\xbf\xbd/y");
    // Control characters are shown as their pictures, so a name keeps to one line.
    QTest::newRow("newline") << QByteArray("two\nlines") << QStringLiteral("two\nlines") << QString::fromUtf8("two\u240Alines");
    // A control character's picture is 0x2400 plus its code, so tab (0x09) gives U+2409 and escape
    // (0x1B) U+241B. DEL (0x7F) falls outside that rule and has its own picture, U+2421.
    QTest::newRow("tab, escape and DEL") << QByteArray("\t\x1b\x7f") << QStringLiteral("\t\x1b\x7f")
                                         << QString::fromUtf8("\u2409\u241B\u2421");
}

void TestFileNames::kernelNamesGoBothWays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(FileNames::fromKernel(bytes), text);
    QCOMPARE(FileNames::toKernel(text), bytes);
    QCOMPARE(FileNames::shown(text), shown);
    // Qt's own encoder cannot write a lone surrogate back as the byte it stands for, so its result
    // differs from the original bytes exactly on the rows with an escape.
    QCOMPARE(FileNames::hasEscapedBytes(text), bytes != text.toUtf8());
}

namespace {

QByteArray utf8Of(char32_t c)
{
    return QString::fromUcs4(&c, 1).toUtf8();
}

} // namespace

// A character past U+FFFF is two code units; when its low half falls in U+DC80…U+DCFF (💀,
// 📁, 💾, 💡 and every U+xxx80…U+xxxFF of a 1,024 block) it was taken for an escaped byte,
// shown as U+FFFD and shell-quoted as another name. `before` and `after` stand beside the
// character, escaped bytes among them.
void TestFileNames::astralCharactersAreNeverBytes_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The low half is 0xDC00 plus the lower ten bits. For U+1F480, 0x1F480 - 0x10000 = 0xF480,
    // which gives the pair D83D DC80; seen without its high half, DC80 would mean the byte 0x80.
    // The entries sit on and beside both ends of that range.
    const struct
    {
        char32_t c;
        const char *name;
    } boundaries[] = {
        {0x10000, "first astral character, low half U+DC00"},
        {0x1007F, "low half U+DC7F, just below the escapes"},
        {0x10080, "low half U+DC80, the first escape"},
        {0x100FF, "low half U+DCFF, the last escape"},
        {0x10100, "low half U+DD00, just above the escapes"},
        {0x1F47F, "U+1F47F, just below the skull"},
        {0x1F480, "skull U+1F480"},
        {0x1F4A1, "light bulb U+1F4A1"},
        {0x1F4BE, "floppy disk U+1F4BE"},
        {0x1F4C1, "folder U+1F4C1"},
        {0x1F4FF, "U+1F4FF, the last with a low half in the escapes"},
        {0x1F500, "U+1F500, just past them"},
        {0x10FC80, "U+10FC80, the last plane's first escape-like character"},
        {0x10FCFF, "U+10FCFF"},
        {0x10FFFF, "last code point"},
    };
    for (const auto &b : boundaries) {
        QTest::addRow("%s", b.name) << uint(b.c) << QByteArray("a ") << QByteArray(".txt");
        // With the skull the text becomes DC80 D83D DC80 DCFF: three units in the escape range, of
        // which the middle one belongs to the character. A unit can be judged only together with
        // the one before it.
        QTest::addRow("%s, a byte that is no utf-8 on each side", b.name) << uint(b.c) << QByteArray("\x80") << QByteArray("\xff");
        // F0 announces four bytes, but the next one is the character's own F0. The decoder has to
        // give up just the first byte and start afresh at the second.
        QTest::addRow("%s, after a lone lead byte", b.name) << uint(b.c) << QByteArray("\xf0") << QByteArray();
    }
}

void TestFileNames::astralCharactersAreNeverBytes()
{
    QFETCH(uint, character);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const char32_t c = character;
    const QString text = QString::fromUcs4(&c, 1);
    const QByteArray bytes = before + utf8Of(c) + after;

    const QString decoded = FileNames::fromKernel(bytes);
    // Decoding the parts separately must give the same text as decoding them together, so no
    // neighbouring byte is drawn into the character or takes a byte from it.
    QCOMPARE(decoded, FileNames::fromKernel(before) + text + FileNames::fromKernel(after));
    QCOMPARE(FileNames::toKernel(decoded), bytes);
    // Shown, only the bytes beside it become U+FFFD; the character stays whole.
    QCOMPARE(FileNames::shown(decoded), FileNames::shown(FileNames::fromKernel(before)) + text
                                            + FileNames::shown(FileNames::fromKernel(after)));
    // 0x80, 0xF0 and 0xFF are the stray bytes used in the table; the plain neighbours hold none,
    // so there the answer must be false.
    QCOMPARE(FileNames::hasEscapedBytes(decoded), before.contains('\x80') || before.contains('\xf0') || after.contains('\xff'));
    // The index counts UTF-16 units, not bytes: the high half is at this place and the low half,
    // the one that can look like an escape, right after it.
    const qsizetype at = FileNames::fromKernel(before).size();
    QVERIFY(!FileNames::isEscapedByte(decoded, at));
    QVERIFY(!FileNames::isEscapedByte(decoded, at + 1));
}

// Every character from U+10000 to U+10FFFF goes both ways and shows as itself, or as its
// code when it is an invisible format character.
void TestFileNames::everyAstralCharacterIsText()
{
    // Failures are counted rather than compared one by one, so a run over 1,048,576 characters
    // ends in one message with the total and the first culprit.
    int wrong = 0;
    char32_t first = 0;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const QByteArray bytes = utf8Of(c);
        const QString text = FileNames::fromKernel(bytes);
        // Format characters (tag characters and the like) show as their codes.
        const QString visible = QChar::category(c) == QChar::Other_Format
                                    ? QStringLiteral("[U+%1]").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper()
                                    : text;
        // Two units mean one whole surrogate pair; four escaped bytes would give a size of 4.
        if (text.size() != 2 || FileNames::toKernel(text) != bytes || FileNames::hasEscapedBytes(text)
            || FileNames::shown(text) != visible) {
            if (wrong++ == 0)
                first = c;
        }
    }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 characters go wrong, the first U+%2").arg(wrong).arg(uint(first), 0, 16)));
}

// Slashes and unreserved characters stay, and other bytes become % and two capital hex digits. The
// percent sign is encoded too, as %25, or decoding would take the two characters after it for a
// byte.
void TestFileNames::percentEncodingKeepsTheBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << "/home/al/notes.txt" << QByteArray("/home/al/notes.txt");
    QTest::newRow("blanks and signs") << "/a b/#1?%.md" << QByteArray("/a%20b/%231%3F%25.md");
    QTest::newRow("utf-8") << QString::fromUtf8("/caf\xc3\xa9") << QByteArray("/caf%C3%A9");
    // The escape is turned back into its byte before encoding, hence %FF and not an encoded form
    // of U+DCFF.
    QTest::newRow("a byte that is no utf-8") << QStringLiteral("/x") + QChar(0xDCFF) << QByteArray("/x%FF");
    QTest::newRow("unreserved stay") << "/a-b_c.d~e" << QByteArray("/a-b_c.d~e");
}

void TestFileNames::percentEncodingKeepsTheBytes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, encoded);
    QCOMPARE(FileNames::percentEncoded(path), encoded);
    QCOMPARE(FileNames::fromPercentEncoded(encoded), path);
}

void TestFileNames::fileUris_data()
{
    QTest::addColumn<QByteArray>("uri");
    // A dash can stand for no path because the paths expected here all start with a slash.
    QTest::addColumn<QString>("path"); // "-" for none
    QTest::newRow("empty host") << QByteArray("file:///home/al/x%FF") << QStringLiteral("/home/al/x") + QChar(0xDCFF);
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/a%20b") << "/tmp/a b";
    QTest::newRow("no authority") << QByteArray("file:/tmp/a") << "/tmp/a";
    QTest::newRow("raw utf-8 from other programs") << QByteArray("file:///tmp/caf\xc3\xa9") << QString::fromUtf8("/tmp/caf\xc3\xa9");
    // A bare # ends the path. A # that belongs to a name arrives as %23.
    QTest::newRow("fragment dropped") << QByteArray("file:///tmp/a#frag") << "/tmp/a";
    QTest::newRow("scheme in capitals") << QByteArray("FILE:///tmp/a") << "/tmp/a";
    // An empty host and localhost mean this machine; a path on another host must not be opened as
    // a local one.
    QTest::newRow("another host") << QByteArray("file://server/share/a") << "-";
    QTest::newRow("another scheme") << QByteArray("sftp://host/a") << "-";
    QTest::newRow("relative") << QByteArray("file:a/b") << "-";
}

void TestFileNames::fileUris()
{
    QFETCH(QByteArray, uri);
    QFETCH(QString, path);
    const std::optional<QString> got = FileNames::pathOfFileUri(uri);
    if (path == QLatin1String("-")) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QCOMPARE(*got, path);
    // Compares paths, not URIs: several spellings lead to one path, so the URI built from it may
    // differ from the row's.
    QCOMPARE(FileNames::pathOfFileUri(FileNames::fileUri(path)), std::optional<QString>(path));
}

// An own file under a folder whose name is not UTF-8 is read and replaced there, never in
// the folder whose name is its lossy reading.
void TestFileNames::ownFilesReachTheListedFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray base = root.path().toUtf8();
    // Both folders exist side by side, so a wrong conversion finds a real folder and shows up as
    // wrong contents instead of a plain failure to open.
    const QByteArray exact = base + "/x\xff";
    const QByteArray lossy = base + "/x\xef\xbf\xbd";
    QCOMPARE(::mkdir(exact.constData(), 0700), 0);
    QCOMPARE(::mkdir(lossy.constData(), 0700), 0);
    const QByteArray decoy = lossy + "/own.json";
    const int fd = ::open(decoy.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "decoy", 5), ssize_t(5));
    ::close(fd);

    const QString file = FileNames::fromKernel(exact) + QStringLiteral("/own.json");
    // The exact folder has no own.json yet. Contents here would mean that the decoy was read.
    QVERIFY(!readOwnFile(file, 1024).contents);
    QVERIFY(!replaceOwnFile(file, "mine", QStringLiteral("own.json.new")).failed());
    QCOMPARE(readOwnFile(file, 1024).contents, std::optional<QByteArray>("mine"));
    QVERIFY(openOwnFile(file, O_RDONLY).isOpen());
    // The replacement above must have left the other folder's file as it was.
    QCOMPARE(readOwnFile(FileNames::fromKernel(decoy), 1024).contents, std::optional<QByteArray>("decoy"));
    // Asks the system with the raw bytes, without the conversion under test, so a mistake made
    // alike in reading and writing cannot hide.
    struct stat st {};
    QCOMPARE(::stat(QByteArray(exact + "/own.json").constData(), &st), 0);
}

QTEST_APPLESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
