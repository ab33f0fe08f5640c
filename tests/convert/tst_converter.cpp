// What a file is and what it can become, by name and by the tools at hand.
#include "convert/Converter.h"

#include <QTest>

using Converter::Kind;
using Converter::Tools;

// QTest's data tables pass values through Qt's meta-type system, so the optional needs this
// declaration before it can be a column. The macro specializes a Qt template and so stands outside
// the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<Converter::Kind>)

namespace {

// Keeps the order of the targets, so the comparisons below fail on a moved entry as well as on a
// missing or extra one.
QStringList raw(const QList<ConvertTarget> &targets)
{
    QStringList list;
    for (const ConvertTarget target : targets)
        list.append(Converter::rawValue(target));
    return list;
}

// The flags are set by position and switched together, so a row shows the effect of having no
// tools, not which of the three a target depends on.
const Tools allTools{true, true, true};
const Tools noTools{false, false, false};

} // namespace

// QtTest calls a slot once for each row that its _data slot has added; the last two slots have no
// table and run once.
class TestConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds_data();
    void kinds();
    void targetsOfOneFile_data();
    void targetsOfOneFile();
    void selectionTargets_data();
    void selectionTargets();
    void combining_data();
    void combining();
    void titlesAndRawValues();
    void pageNamesCountTheirDigits();
};

void TestConverter::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<Kind>>("kind");
    QTest::newRow("transport stream is no video") << "/a/clip.ts" << std::optional<Kind>();
    QTest::newRow("no extension") << "/a/README" << std::optional<Kind>();
    // The MIME type of SVG is image/svg+xml, so a bare check for the image/ prefix would let it
    // in. Both spellings must come back without a kind.
    QTest::newRow("svg") << "/a/drawing.svg" << std::optional<Kind>();
    QTest::newRow("svgz") << "/a/drawing.svgz" << std::optional<Kind>();
    QTest::newRow("upper-case jpeg") << "/a/Photo.JPEG" << std::optional<Kind>(Kind::image);
    QTest::newRow("markdown is a document") << "/a/readme.md" << std::optional<Kind>(Kind::document);
    QTest::newRow("pdf") << "/a/x.PDF" << std::optional<Kind>(Kind::pdf);
    QTest::newRow("ogg audio from the list") << "/a/song.ogg" << std::optional<Kind>(Kind::audio);
    QTest::newRow("mkv video from the list") << "/a/movie.mkv" << std::optional<Kind>(Kind::video);
    QTest::newRow("image known only to the MIME database") << "/a/pic.bmp" << std::optional<Kind>(Kind::image);
    // The name is only a dot and an extension. The dot must not be taken merely as the mark of a
    // hidden file, which would leave no extension to judge by.
    QTest::newRow("hidden dot name") << "/a/.mp3" << std::optional<Kind>(Kind::audio);
    QTest::newRow("unknown") << "/a/notes.xyz" << std::optional<Kind>();
}

void TestConverter::kinds()
{
    QFETCH(QString, path);
    QFETCH(std::optional<Kind>, kind);
    // Comparing the optionals tells "no kind" from "wrong kind". The test creates none of these
    // files: the name alone has to decide.
    QCOMPARE(Converter::kind(path), kind);
}

void TestConverter::targetsOfOneFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withTools");
    QTest::addColumn<QStringList>("targets");
    // A file is not offered its own format. The image list is jpg, png, webp, heic, tiff, pdf;
    // JPEG has to be matched to jpg for that entry to drop out.
    QTest::newRow("jpeg's own format through its canonical name")
        << "/Photo.JPEG" << true << QStringList{"png", "webp", "heic", "tiff", "pdf"};
    QTest::newRow("tif") << "/scan.tif" << true << QStringList{"jpg", "png", "webp", "heic", "pdf"};
    // Two entries go for different reasons: png because it is the source format, heic because the
    // tool for it is absent.
    QTest::newRow("no heic without heif-enc") << "/scan.png" << false << QStringList{"jpg", "webp", "tiff", "pdf"};
    QTest::newRow(".text is plain text") << "/notes.text" << true << QStringList{"pdf", "docx", "doc", "rtf", "html", "odt"};
    QTest::newRow(".htm is html") << "/page.htm" << true << QStringList{"pdf", "docx", "doc", "rtf", "txt", "odt"};
    // Markdown is not itself a target, so nothing is removed and all seven stay, while .text above
    // loses txt and .htm loses html.
    QTest::newRow("markdown offers all") << "/readme.md" << true
                                         << QStringList{"pdf", "docx", "doc", "rtf", "txt", "html", "odt"};
    QTest::newRow("pdf") << "/a.pdf" << true << QStringList{"txt", "rtf", "docx", "png", "jpg"};
    QTest::newRow("ogg without ffmpeg") << "/song.ogg" << false << QStringList{};
    // Without tools the audio list loses mp3, and aiff goes as the file's own format under its
    // short extension. The ogg row loses everything, because there the source is what needs a
    // tool.
    QTest::newRow("aif without ffmpeg or lame") << "/song.aif" << false << QStringList{"m4a", "wav", "flac"};
    QTest::newRow("mkv without ffmpeg") << "/movie.mkv" << false << QStringList{};
    // A mov keeps mp4, m4a and wav without tools but loses webm, gif and mp3; an mkv keeps
    // nothing.
    QTest::newRow("mov without ffmpeg") << "/movie.mov" << false << QStringList{"mp4", "m4a", "wav"};
    QTest::newRow("mp4 with ffmpeg") << "/movie.mp4" << true << QStringList{"mov", "webm", "gif", "m4a", "mp3", "wav"};
    QTest::newRow(".qt is mov") << "/clip.qt" << true << QStringList{"mp4", "webm", "gif", "m4a", "mp3", "wav"};
    QTest::newRow("wav with ffmpeg") << "/tone.wav" << true << QStringList{"mp3", "m4a", "aiff", "flac"};
    QTest::newRow("no kind") << "/clip.ts" << true << QStringList{};
}

void TestConverter::targetsOfOneFile()
{
    QFETCH(QString, path);
    QFETCH(bool, withTools);
    QFETCH(QStringList, targets);
    QCOMPARE(raw(Converter::targets(path, withTools ? allTools : noTools)), targets);
}

void TestConverter::selectionTargets_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<std::optional<Kind>>("kind");
    // The result is the intersection in the first item's order. A pdf offers txt, rtf, docx, png,
    // jpg and a tiff offers jpg, png, webp, heic, pdf, so png, jpg remain; the next row swaps the
    // items and gets jpg, png. Mixed kinds leave the common kind empty.
    QTest::newRow("pdf then tiff: the first item's order")
        << QStringList{"/a.pdf", "/b.tiff"} << QStringList{"png", "jpg"} << std::optional<Kind>();
    QTest::newRow("tiff then pdf") << QStringList{"/b.tiff", "/a.pdf"} << QStringList{"jpg", "png"} << std::optional<Kind>();
    QTest::newRow("pdf and png share only jpeg") << QStringList{"/a.pdf", "/b.png"} << QStringList{"jpg"}
                                                 << std::optional<Kind>();
    QTest::newRow("audio and image share nothing") << QStringList{"/tone.wav", "/dot.png"} << QStringList{}
                                                   << std::optional<Kind>();
    // Both paths count as folders for isFolder below, yet the .rtfd one is treated as a document.
    // It also keeps rtf among its targets, so the two are not one format.
    QTest::newRow("plain folder skipped, rtfd kept")
        << QStringList{"/folder", "/notes.rtfd"} << QStringList{"pdf", "docx", "doc", "rtf", "txt", "html", "odt"}
        << std::optional<Kind>(Kind::document);
    // README has no targets. Were it intersected like the others the result would be empty;
    // skipped, it affects neither the list nor the kind.
    QTest::newRow("items offering nothing are skipped")
        << QStringList{"/README", "/x.mp3"} << QStringList{"m4a", "wav", "aiff", "flac"}
        << std::optional<Kind>(Kind::audio);
    QTest::newRow("nothing at all") << QStringList{"/README", "/folder"} << QStringList{} << std::optional<Kind>();
}

void TestConverter::selectionTargets()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, targets);
    QFETCH(std::optional<Kind>, kind);
    // The folder check is handed in, so the test decides what is a folder without making any on
    // disk.
    const auto isFolder = [](const QString &path) { return path == QLatin1String("/folder") || path.endsWith(".rtfd"); };
    const Converter::CommonTargets common = Converter::commonTargets(paths, isFolder, allTools);
    QCOMPARE(raw(common.targets), targets);
    QCOMPARE(common.kind, kind);
}

void TestConverter::combining_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("can");
    // A lone item is not enough to combine. The folder row below comes to the same: with /folder
    // skipped, only the pdf is left.
    QTest::newRow("one image") << QStringList{"/a.png"} << false;
    QTest::newRow("image and pdf") << QStringList{"/a.png", "/b.pdf"} << true;
    QTest::newRow("folder named like an image is skipped") << QStringList{"/folder", "/b.pdf"} << false;
    // The two images land at indexes 600 and 601, past the limit of 500. Alone they would be
    // enough, so false shows that the search stopped before them.
    QStringList many(600, QStringLiteral("/x.txt"));
    many.append({"/a.png", "/b.png"});
    QTest::newRow("only the first 500 count") << many << false;
}

void TestConverter::combining()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, can);
    QCOMPARE(Converter::canCombineIntoPDF(paths, [](const QString &p) { return p == QLatin1String("/folder"); }), can);
}

void TestConverter::titlesAndRawValues()
{
    // The source kind changes the wording: a pdf can give several images, one for each page, and a
    // video gives up its picture for m4a. Without a kind the plain title is used.
    QCOMPARE(Converter::title(ConvertTarget::png, Kind::pdf), QStringLiteral("PNG Images"));
    QCOMPARE(Converter::title(ConvertTarget::m4a, Kind::video), QStringLiteral("Audio Only (M4A (AAC))"));
    QCOMPARE(Converter::title(ConvertTarget::m4a, std::nullopt), QStringLiteral("M4A (AAC)"));
    QCOMPARE(Converter::title(ConvertTarget::png, Kind::image), QStringLiteral("PNG"));
    // Guards the round trip for the whole list, so a new target whose raw value cannot be read
    // back fails here.
    for (const ConvertTarget target : Converter::allTargets())
        QCOMPARE(Converter::targetFromRaw(Converter::rawValue(target)), target);
    QCOMPARE(Converter::targetFromRaw(QStringLiteral("JPG")), std::nullopt);
    QCOMPARE(Converter::canonicalExtension(QStringLiteral("JPEG")), QStringLiteral("JPEG")); // case-sensitive
}

void TestConverter::pageNamesCountTheirDigits()
{
    // The number is padded to the digits of the page total: 12 pages give 01, 9 pages give 9, and
    // 100 pages give 007. Sorting by name then follows the page order.
    QCOMPARE(Converter::pageFileName("Report.pdf", 1, 12, ConvertTarget::png), QStringLiteral("Report 01.png"));
    QCOMPARE(Converter::pageFileName("Report.pdf", 9, 9, ConvertTarget::jpg), QStringLiteral("Report 9.jpg"));
    QCOMPARE(Converter::pageFileName("Name.pdf", 7, 100, ConvertTarget::png), QStringLiteral("Name 007.png"));
}

// No application object is created, so what is tested here has to work without one and without an
// event loop.
QTEST_APPLESS_MAIN(TestConverter)
#include "tst_converter.moc"
