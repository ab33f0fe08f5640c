#include "ai/CharacterLimit.h"
#include "ai/ContentExtractor.h"
#include "core/ImageReading.h"
#include "platform/ProcessRunner.h"

#include "ReadingFixtures.h"

#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ReadingFixtures;
using namespace ContentExtractor;

Q_DECLARE_METATYPE(ContentExtractor::Result)

namespace {

QString describe(const Result &result)
{
    if (const auto *text = std::get_if<Text>(&result))
        return QStringLiteral("text%1: %2").arg(text->truncated ? QStringLiteral(" (truncated)") : QString(), text->text.left(300));
    if (const auto *image = std::get_if<Image>(&result))
        return QStringLiteral("image %1, %2 bytes").arg(image->mime).arg(image->data.size());
    if (const auto *refused = std::get_if<Refused>(&result))
        return QStringLiteral("refused: ") + refused->message;
    return QStringLiteral("unsupported: ") + std::get<Unsupported>(result).message;
}

QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Bytes this process has read through read(2) and its kin so far.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

QString mimeComment(const char *name) { return QMimeDatabase().mimeTypeForName(QLatin1String(name)).comment(); }

} // namespace

class TestContentExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileKinds_data();
    void fileKinds();
    void plainFilesAreReadOnlyAsFarAsTheLimitNeeds();
    void richDocuments_data();
    void richDocuments();
    void imagesAreScaledForTheVisionModel();
    void rotatedPhotosComeOutUpright();
    void searchableText_data();
    void searchableText();
    void canExtract_data();
    void canExtract();
    void textLikeTypes_data();
    void textLikeTypes();
    void charactersArePerceivedOnes();
    void aCancelledExtractionCarriesNoResult();
    void svgsAreDrawnWithoutWhatTheyLinkTo_data();
    void svgsAreDrawnWithoutWhatTheyLinkTo();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_numbers;
};

void TestContentExtractor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_numbers = repeated(QStringLiteral("0123456789"), 10000); // 100,000 characters
    QVERIFY(write(path(QStringLiteral("plain.txt")), "hello invoice 42"));
    QVERIFY(write(path(QStringLiteral("empty.txt")), ""));
    QVERIFY(write(path(QStringLiteral("long.txt")), m_numbers.toUtf8()));
    QVERIFY(write(path(QStringLiteral("invalid.txt")), "caf\xe9 ok\xff" "end"));
    QVERIFY(write(path(QStringLiteral("flags.txt")), repeated(QStringLiteral("🇩🇪"), 1000).toUtf8())); // 8 bytes each
    QVERIFY(write(path(QStringLiteral("notes.xyz")), "plain words, odd name"));
    QVERIFY(write(path(QStringLiteral("blob.xyz")), QByteArray("head\0tail", 9)));
    QVERIFY(write(path(QStringLiteral("blob")), QByteArray("head\0tail", 9)));
    QVERIFY(write(path(QStringLiteral("archive.zip")), QByteArray("PK\x03\x04\0\0\0\0", 8)));
    QVERIFY(write(path(QStringLiteral("data.json")), QByteArray("{\"a\":\"\0\"}", 9)));
    QVERIFY(write(path(QStringLiteral("Report.pages")), "a single-file document"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("Folder"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("Budget.numbers"))));
    QVERIFY(QFile::link(path(QStringLiteral("gone.txt")), path(QStringLiteral("dangling.txt"))));
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.txt"))).constData(), 0600) == 0);
    QVERIFY(write(path(QStringLiteral("locked.txt")), "secret-ish"));
    QVERIFY(QFile::setPermissions(path(QStringLiteral("locked.txt")), {}));

    // A key in the home folder's .ssh, reached through a harmless-looking link.
    const QString ssh = QDir::homePath() + QStringLiteral("/.ssh");
    QVERIFY(QDir().mkpath(ssh));
    QVERIFY(write(ssh + QStringLiteral("/id_ed25519"), "not a real key"));
    QVERIFY(QFile::link(ssh + QStringLiteral("/id_ed25519"), path(QStringLiteral("notes.txt"))));

    QVERIFY(writeTextPdf(path(QStringLiteral("text.pdf")),
                         {QStringLiteral("Alpha page text"), QString(), QStringLiteral("Gamma page text")}));
    QVERIFY(writeTextPdf(path(QStringLiteral("long.pdf")), QStringList(5, repeated(QStringLiteral("word "), 60))));
    QVERIFY(writeImageOnlyPdf(path(QStringLiteral("scanned.pdf")), {selfTestTextImage(QStringLiteral("SCAN 98765"))}));
    QVERIFY(writeImageOnlyPdf(path(QStringLiteral("blank-scan.pdf")), {QImage()}));
    QVERIFY(write(path(QStringLiteral("broken.pdf")), "%PDF-1.4 this is not a PDF"));

    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    QVERIFY(writeImage(path(QStringLiteral("photo.jpg")), photo, "jpeg"));
    QVERIFY(write(path(QStringLiteral("fake.jpg")), "a text file named like a photo"));

    // FIFOs named like every kind of document a reader opens by name.
    for (const char *name : {"pipe.docx", "pipe.html", "pipe.odt", "pipe.jpg", "pipe.png", "pipe.pdf", "pipe.svg"})
        QVERIFY(::mkfifo(QFile::encodeName(path(QLatin1String(name))).constData(), 0600) == 0);
    // Private keys under names that say nothing.
    const QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE=\n-----END OPENSSH PRIVATE KEY-----\n";
    QVERIFY(write(path(QStringLiteral("id_rsa.bak")), key));
    QVERIFY(write(path(QStringLiteral("server.ppk")), "PuTTY-User-Key-File-3: ssh-ed25519\nPrivate-Lines: 1\nAAAA\n"));
    QVERIFY(write(path(QStringLiteral("key.png")), key));
    QVERIFY(write(path(QStringLiteral("key.html")), "<html><body><pre>" + key + "</pre></body></html>"));
    QVERIFY(write(path(QStringLiteral("settings.json")), R"({"private_key": "-----BEGIN PRIVATE KEY-----\nMIIE\n"})"));
    QVERIFY(write(path(QStringLiteral("late-key.txt")), QByteArray(9000, '.') + "\n" + key));
    QVERIFY(writeTextPdf(path(QStringLiteral("key.pdf")), {QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIE")}));
    // Credentials under names that say nothing: at the start, past the judged head, in a PDF.
    const QByteArray credentials = "[default]\naws_access_key_id = AKIAZ7Q3VJX2LM4RTB6N\n"
                                   "aws_secret_access_key = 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\n";
    QVERIFY(write(path(QStringLiteral("aws-backup.txt")), credentials));
    QVERIFY(write(path(QStringLiteral("late-credentials.txt")), QByteArray(20000, '.') + "\n" + credentials));
    QVERIFY(writeTextPdf(path(QStringLiteral("mysql.pdf")), {QStringLiteral("[client]"), QStringLiteral("password = Tr0ub4dor-3x")}));
    QVERIFY(write(path(QStringLiteral("password-policy.txt")), "Choose a strong password.\nPassword: see the vault\n"));
    // An SVG drawing a FIFO and one drawing a private picture.
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("held.png"))).constData(), 0600) == 0);
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(writeImage(ssh + QStringLiteral("/secret.png"), red));
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                           "width=\"40\" height=\"40\"><rect width=\"40\" height=\"40\" fill=\"white\"/>"
                           "<image width=\"40\" height=\"40\" xlink:href=\"%1\"/></svg>";
    QVERIFY(write(path(QStringLiteral("to-fifo.svg")), QByteArray(svg).replace("%1", QFile::encodeName(path(QStringLiteral("held.png"))))));
    QVERIFY(write(path(QStringLiteral("to-secret.svg")), QByteArray(svg).replace("%1", QFile::encodeName(ssh + QStringLiteral("/secret.png")))));
}

void TestContentExtractor::fileKinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("limit");
    QTest::addColumn<Result>("expected");

    const QString unreadableKey = mimeComment("application/zip");
    auto text = [](const QString &value, bool truncated = false) { return Result(Text{value, truncated}); };
    auto unsupported = [](const char *message) { return Result(Unsupported{QString::fromUtf8(message)}); };
    const Result refused = Refused{refusalMessage()};

    QTest::newRow("plain text") << "plain.txt" << 12000 << text(QStringLiteral("hello invoice 42"));
    QTest::newRow("empty file") << "empty.txt" << 12000 << text(QString());
    QTest::newRow("100,000 characters give 12,000") << "long.txt" << 12000 << text(m_numbers.left(12000), true);
    QTest::newRow("limit 0 counts as 1") << "plain.txt" << 0 << text(QStringLiteral("h"), true);
    QTest::newRow("limit -1 counts as 1") << "plain.txt" << -1 << text(QStringLiteral("h"), true);
    QTest::newRow("invalid UTF-8 is replaced, not refused")
        << "invalid.txt" << 12000 << text(QStringLiteral("caf\uFFFD ok\uFFFDend"));
    // 1,500 characters allow 6,000 bytes: 750 flags, and the file goes on.
    QTest::newRow("cut by the byte cap before the limit") << "flags.txt" << 1500 << text(repeated(QStringLiteral("🇩🇪"), 750), true);
    QTest::newRow("unknown extension, text") << "notes.xyz" << 12000 << text(QStringLiteral("plain words, odd name"));
    QTest::newRow("unknown extension, binary") << "blob.xyz" << 12000 << unsupported("Binary file (xyz)");
    QTest::newRow("no extension, binary") << "blob" << 12000 << unsupported("Binary file ()");
    QTest::newRow("known binary type") << "archive.zip" << 12000 << Result(Unsupported{QStringLiteral("Binary file (%1)").arg(unreadableKey)});
    QTest::newRow("text-like type skips the binary test") << "data.json" << 12000 << text(QString::fromUtf8("{\"a\":\"\0\"}", 9));
    QTest::newRow("single-file iWork document") << "Report.pages" << 12000
                                                 << unsupported("iWork files are packages; export to PDF/DOCX to read them.");
    QTest::newRow("iWork package is a folder") << "Budget.numbers" << 12000 << unsupported("This is a folder; list it instead.");
    QTest::newRow("folder") << "Folder" << 12000 << unsupported("This is a folder; list it instead.");
    QTest::newRow("missing") << "missing.txt" << 12000 << unsupported("File not found");
    QTest::newRow("dangling link") << "dangling.txt" << 12000 << unsupported("File not found");
    QTest::newRow("FIFO is never opened") << "pipe.txt" << 12000 << unsupported("Not a regular file");
    QTest::newRow("link into ~/.ssh") << "notes.txt" << 12000 << refused;
    QTest::newRow("~/.ssh itself") << QDir::homePath() + QStringLiteral("/.ssh/id_ed25519") << 12000 << refused;
    QTest::newRow("broken PDF") << "broken.pdf" << 12000 << unsupported("Could not open PDF");
    QTest::newRow("PDF with a blank scanned page") << "blank-scan.pdf" << 12000 << unsupported("PDF has no text layer (scanned?)");
    QTest::newRow("text named like a photo") << "fake.jpg" << 12000 << unsupported("Could not decode image");
    // Only regular files are opened, whatever reader the name calls for.
    for (const char *name : {"pipe.docx", "pipe.html", "pipe.odt", "pipe.jpg", "pipe.png", "pipe.pdf", "pipe.svg"})
        QTest::newRow(qPrintable(QStringLiteral("FIFO named %1").arg(QLatin1String(name)))) << name << 12000 << unsupported("Not a regular file");
    // A private key is private by what it holds.
    QTest::newRow("a key copied under another name") << "id_rsa.bak" << 12000 << refused;
    QTest::newRow("a PuTTY key") << "server.ppk" << 12000 << refused;
    QTest::newRow("a key named like a picture") << "key.png" << 12000 << refused;
    QTest::newRow("a key inside a web page") << "key.html" << 12000 << refused;
    QTest::newRow("a key inside JSON") << "settings.json" << 12000 << refused;
    QTest::newRow("a key after a page of dots") << "late-key.txt" << 12000 << refused;
    QTest::newRow("a key in a PDF's text") << "key.pdf" << 12000 << refused;
    // So is a file holding a credential; a text about passwords is not one.
    QTest::newRow("AWS credentials under another name") << "aws-backup.txt" << 12000 << refused;
    QTest::newRow("credentials past the judged head") << "late-credentials.txt" << 30000 << refused;
    QTest::newRow("a MySQL password in a PDF's text") << "mysql.pdf" << 12000 << refused;
    QTest::newRow("a text about passwords")
        << "password-policy.txt" << 12000 << text(QStringLiteral("Choose a strong password.\nPassword: see the vault\n"));
    if (::geteuid() != 0)
        QTest::newRow("unreadable file") << "locked.txt" << 12000 << unsupported("Can't open file (permissions?)");
}

void TestContentExtractor::fileKinds()
{
    QFETCH(QString, file);
    QFETCH(int, limit);
    QFETCH(Result, expected);
    const Result result = extract(file.startsWith(QLatin1Char('/')) ? file : path(file), limit);
    QVERIFY2(result == expected, qPrintable(describe(result) + QStringLiteral("\nexpected ") + describe(expected)));
}

void TestContentExtractor::plainFilesAreReadOnlyAsFarAsTheLimitNeeds()
{
    const QString file = path(QStringLiteral("long.txt"));
    extract(file, 12000); // once, so the type database is loaded before counting
    // Reading the counter counts too: measure that first.
    const qint64 idle = bytesReadSoFar();
    const qint64 before = bytesReadSoFar();
    QVERIFY(idle >= 0);
    extract(file, 12000);
    const qint64 read = bytesReadSoFar() - before - (before - idle);
    QVERIFY2(read <= 48000, qPrintable(QString::number(read)));
    QVERIFY(read >= 48000 - 4096); // the cap, not a few bytes
}

void TestContentExtractor::richDocuments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Hello \\b rich\\b0  world caf\\u233?\\par Second line}";
    QTest::newRow("RTF") << "letter.rtf" << rtf << QStringLiteral("Hello rich world café\nSecond line");
    QTest::newRow("rich-text package") << "Letter.rtfd/TXT.rtf" << rtf << QStringLiteral("Hello rich world café\nSecond line");
    QTest::newRow("HTML") << "page.html"
                          << QByteArray("<html><head><meta charset=\"utf-8\"><title>T</title></head><body><h1>Title</h1>"
                                        "<p>Caf\xc3\xa9 &amp; more</p></body></html>")
                          << QStringLiteral("Title\nCafé & more");
    QTest::newRow("unreadable Word file reads as a plain file")
        << "broken.docx" << QByteArray("\x01\x02\0\0garbage\0", 12)
        << QStringLiteral("unsupported: Binary file (%1)").arg(mimeComment("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    // The file's bytes do not spell the key out; the document's text does.
    QTest::newRow("a key written with an entity")
        << "entity-key.html" << QByteArray("<html><body><pre>&#45;----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n</pre></body></html>")
        << QStringLiteral("refused: ") + refusalMessage();
}

void TestContentExtractor::richDocuments()
{
    if (findTool(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (libreoffice-writer-nogui) is not installed");
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(QFileInfo(path(file)).path()));
    QVERIFY(write(path(file), content));
    const QString target = file.endsWith(QLatin1String("/TXT.rtf")) ? QFileInfo(path(file)).path() : path(file);
    const Result result = extract(target, 12000);
    const QString got = describe(result);
    if (expected.startsWith(QLatin1String("unsupported: ")) || expected.startsWith(QLatin1String("refused: ")))
        QCOMPARE(got, expected);
    else
        QCOMPARE(got.trimmed(), QStringLiteral("text: ") + expected);
}

void TestContentExtractor::imagesAreScaledForTheVisionModel()
{
    const Result result = extract(path(QStringLiteral("photo.jpg")), 12000);
    const auto *image = std::get_if<Image>(&result);
    QVERIFY2(image, qPrintable(describe(result)));
    QCOMPARE(image->mime, QStringLiteral("image/jpeg"));
    const QImage decoded = QImage::fromData(image->data, "jpeg");
    QCOMPARE(decoded.size(), QSize(1024, 768));
    QCOMPARE(imagePixelSize(path(QStringLiteral("photo.jpg"))), std::optional(QSize(4000, 3000)));

    // Small pictures are never enlarged; transparency becomes white, not black.
    QImage badge(300, 200, QImage::Format_ARGB32);
    badge.fill(Qt::transparent);
    QVERIFY(writeImage(path(QStringLiteral("badge.png")), badge));
    const std::optional<QByteArray> small = jpegThumbnail(path(QStringLiteral("badge.png")), 1024);
    QVERIFY(small);
    const QImage flat = QImage::fromData(*small, "jpeg");
    QCOMPARE(flat.size(), QSize(300, 200));
    QVERIFY(qGray(flat.pixel(150, 100)) > 240);

    QVERIFY(!jpegThumbnail(path(QStringLiteral("fake.jpg")), 1024));
    QVERIFY(!imagePixelSize(path(QStringLiteral("fake.jpg"))));
}

void TestContentExtractor::rotatedPhotosComeOutUpright()
{
    // Stored 400 × 300 with a red block at its top left; the tag says "turn 90° clockwise",
    // so it is seen 300 × 400 with the block at the top right.
    QImage stored(400, 300, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    QVERIFY(write(path(QStringLiteral("portrait.jpg")), jpegWithOrientation(stored, 6)));
    QCOMPARE(imagePixelSize(path(QStringLiteral("portrait.jpg"))), std::optional(QSize(300, 400)));

    const Result result = extract(path(QStringLiteral("portrait.jpg")), 12000);
    const auto *image = std::get_if<Image>(&result);
    QVERIFY2(image, qPrintable(describe(result)));
    const QImage upright = QImage::fromData(image->data, "jpeg");
    QCOMPARE(upright.size(), QSize(300, 400));
    QVERIFY(qRed(upright.pixel(270, 30)) > 200 && qGreen(upright.pixel(270, 30)) < 60);
    QVERIFY(qGreen(upright.pixel(30, 30)) > 200); // white where the stored top left would be without the turn
}

void TestContentExtractor::searchableText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("contains");
    QTest::newRow("PDF text layer") << "text.pdf" << QStringList{QStringLiteral("\nAlpha page text"), QStringLiteral("Gamma")};
    QTest::newRow("scanned PDF") << "scanned.pdf" << QStringList{QStringLiteral("--- page 1 (OCR) ---"), QStringLiteral("98765")};
    QTest::newRow("picture") << "sample.png" << QStringList{QStringLiteral("VELTO"), QStringLiteral("12345")};
    QTest::newRow("private picture") << "key-shot.png" << QStringList();
    QTest::newRow("text file") << "plain.txt" << QStringList();
    QTest::newRow("missing picture") << "missing.png" << QStringList();
}

void TestContentExtractor::searchableText()
{
    QFETCH(QString, file);
    QFETCH(QStringList, contains);
    const QImage sample = selfTestTextImage(QStringLiteral("VELTO 12345"));
    QVERIFY(writeImage(path(QStringLiteral("sample.png")), sample));
    QVERIFY(writeImage(QDir::homePath() + QStringLiteral("/.ssh/shot.png"), sample));
    QFile::link(QDir::homePath() + QStringLiteral("/.ssh/shot.png"), path(QStringLiteral("key-shot.png")));

    const std::optional<QString> text = ContentExtractor::searchableText(path(file), 20000);
    if (contains.isEmpty()) {
        QVERIFY2(!text, qPrintable(text.value_or(QString())));
        return;
    }
    QVERIFY(text);
    for (const QString &part : contains)
        QVERIFY2(text->contains(part), qPrintable(*text));
}

void TestContentExtractor::canExtract_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("offered");
    QTest::newRow("photo") << "photo.jpg" << true;
    QTest::newRow("PDF") << "text.pdf" << true;
    QTest::newRow("text file") << "plain.txt" << false;
    QTest::newRow("picture in ~/.ssh") << QDir::homePath() + QStringLiteral("/.ssh/shot.png") << false;
}

void TestContentExtractor::canExtract()
{
    QFETCH(QString, file);
    QFETCH(bool, offered);
    QCOMPARE(ContentExtractor::canExtract(file.startsWith(QLatin1Char('/')) ? file : path(file)), offered);
}

void TestContentExtractor::textLikeTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("textLike");
    QTest::newRow("plain text") << "text/plain" << true;
    QTest::newRow("C source") << "text/x-csrc" << true;
    QTest::newRow("shell script") << "application/x-shellscript" << true;
    QTest::newRow("JSON") << "application/json" << true;
    QTest::newRow("XML") << "application/xml" << true;
    QTest::newRow("SVG is XML") << "image/svg+xml" << true;
    QTest::newRow("PNG") << "image/png" << false;
    QTest::newRow("zip") << "application/zip" << false;
    QTest::newRow("no type") << "" << false;
}

void TestContentExtractor::textLikeTypes()
{
    QFETCH(QString, type);
    QFETCH(bool, textLike);
    const std::optional<QMimeType> mime = type.isEmpty() ? std::nullopt : std::optional(QMimeDatabase().mimeTypeForName(type));
    QCOMPARE(isTextLike(mime), textLike);
}

void TestContentExtractor::charactersArePerceivedOnes()
{
    const QString thumbs = QStringLiteral("👍🏽👍🏽👍🏽");
    QCOMPARE(characterCount(thumbs), 3);
    QCOMPARE(firstCharacters(thumbs, 2), QStringLiteral("👍🏽👍🏽"));
    QVERIFY(exceedsCharacters(thumbs, 2));
    QVERIFY(!exceedsCharacters(thumbs, 3));
    QCOMPARE(firstCharacters(QStringLiteral("e\u0301te\u0301"), 2), QStringLiteral("e\u0301t"));
    QCOMPARE(firstCharacters(m_numbers, 12000).size(), 12000);
}

void TestContentExtractor::aCancelledExtractionCarriesNoResult()
{
    QList<QImage> pages;
    for (int i = 0; i < 20; ++i)
        pages.append(selfTestTextImage(QStringLiteral("PAGE %1").arg(i + 1)));
    QVERIFY(writeImageOnlyPdf(path(QStringLiteral("twenty.pdf")), pages));
    QFuture<Result> future = extractInBackground(path(QStringLiteral("twenty.pdf")), 12000);
    future.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
    QCOMPARE(future.resultCount(), 0);

    // Not cancelled, the same file is read in full.
    QFuture<Result> whole = extractInBackground(path(QStringLiteral("scanned.pdf")), 12000);
    QTRY_VERIFY_WITH_TIMEOUT(whole.isFinished(), 60000);
    QVERIFY(std::holds_alternative<Text>(whole.result()));
}

void TestContentExtractor::svgsAreDrawnWithoutWhatTheyLinkTo_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("a link to a FIFO, which would never open") << "to-fifo.svg";
    QTest::newRow("a link to a picture in ~/.ssh") << "to-secret.svg";
}

void TestContentExtractor::svgsAreDrawnWithoutWhatTheyLinkTo()
{
    QFETCH(QString, file);
    const Result result = extract(path(file), 12000);
    const auto *image = std::get_if<Image>(&result);
    QVERIFY2(image, qPrintable(describe(result)));
    // Only the white square of the SVG itself: nothing was drawn from the linked file.
    const QImage drawn = QImage::fromData(image->data, "jpeg");
    QVERIFY(!drawn.isNull());
    QVERIFY2(qRed(drawn.pixel(20, 20)) > 240 && qGreen(drawn.pixel(20, 20)) > 240,
             qPrintable(QColor(drawn.pixel(20, 20)).name()));
    QCOMPARE(imagePixelSize(path(file)), std::optional(QSize(40, 40)));
}

QTEST_MAIN(TestContentExtractor)
#include "tst_contentextractor.moc"
