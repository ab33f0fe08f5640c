/*
 * Checks which icons and thumbnails IconCache gives, and whether it gives them at once or after
 * background work. The icon tests use ShareFixture, whose made-up mount table turns a temporary
 * folder into a network share, and read pendingIconCount to tell an immediate answer from a queued
 * look-up. Most thumbnail tests write a real file, wait in awaitThumbnail while the event loop
 * runs, and judge the image by its size and by the colour of chosen pixels. Expected sizes are
 * multiplied by the screen's pixel ratio, so the tests need a GUI application.
 */
#include "core/FileFacts.h"
#include "core/IconCache.h"
#include "platform/ProcessRunner.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A folder that the fixture's mount table calls a gvfs share: another volume.
struct ShareFixture
{
    QTemporaryDir base;
    QString share;

    // Only the folder is real. It lies below "gvfs", the path that environment() lists as a mount
    // point, so the longest matching mount for the share is the FUSE one.
    ShareFixture()
    {
        share = base.filePath(QStringLiteral("gvfs/smb-share:server=nas,share=docs"));
        QDir().mkpath(share);
    }

    // The text has the layout of Linux's mountinfo: mount 22 is the root on ext4, mount 30 hangs
    // below it at the "gvfs" folder with type fuse.gvfsd-fuse. Paths in "base" but outside "gvfs"
    // therefore fall to the root mount and count as local.
    PlaceEnvironment environment() const
    {
        const QByteArray text = "22 1 8:2 / / rw - ext4 /dev/velto-fixture-root rw\n"
                                "30 22 0:41 / " + QFile::encodeName(base.filePath(QStringLiteral("gvfs")))
            + " rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
        const MountTable table(parseMountInfo(text), QStringLiteral("ann"), base.path());
        // The lambda holds its own copy of the table, so the environment stays usable after this
        // function returns.
        return PlaceEnvironment{QDir::homePath(), [table] { return table; }};
    }
};

// Peak and current resident memory of this process, in KiB.
qint64 statusValue(const char *key)
{
    // Finds the line that starts with the key and takes the number after it: "VmRSS:   1234 kB"
    // leaves "1234 kB" once cut and trimmed, then 1234. The key must include its colon, or the
    // rest would not start with a number. The result is -1 if the file cannot be opened or has no
    // such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Turns the callback into a plain return value. No image comes back both when the cache reports
// none and when 20 seconds pass without an answer, so a caller cannot tell the two apart.
std::optional<QImage> awaitThumbnail(IconCache &cache, const QString &path, double size)
{
    // Kept apart from the result because an empty result is a valid answer too and must end the
    // wait.
    bool called = false;
    std::optional<QImage> result;
    cache.thumbnail(path, size, nullptr, [&](std::optional<QImage> image) {
        called = true;
        result = std::move(image);
    });
    if (!QTest::qWaitFor([&] { return called; }, 20000))
        return std::nullopt;
    return result;
}

// A PNG tEXt chunk as thumbnailers write them (Qt's writer cannot make keys with "::").
QByteArray textChunk(const QByteArray &key, const QByteArray &value)
{
    // A chunk is its length, a four-letter type, the data and a checksum. The type is put in front
    // of the data here because the checksum covers both, but not the length.
    const QByteArray data = QByteArray("tEXt") + key + '\0' + value;
    quint32 crc = 0xffffffffu;
    for (char byte : data) {
        crc ^= quint8(byte);
        // The bracket with the subtraction is all ones when the lowest bit is set and zero
        // otherwise, so the constant is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    // The length leaves out the four type letters: a 12-letter key, the zero byte and a 10-digit
    // value make 27 bytes here, and 23 is written. QDataStream writes big-endian by default, as
    // PNG wants.
    out << quint32(data.size() - 4);
    // Raw, because streaming the QByteArray itself would put an extra length in front of it.
    out.writeRawData(data.constData(), int(data.size()));
    out << crc;
    return chunk;
}

QImage filled(QSize size, QColor colour)
{
    // A new QImage has undefined pixels until it is filled.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestIconCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsOnOtherVolumesAreMadeInTheBackground();
    void placeholdersComeFromTheNameAlone();
    void listedItemsTakeTheTypeTheirListingGuessed_data();
    void listedItemsTakeTheTypeTheirListingGuessed();
    void aKnownFolderShowsTheFolderIconAtOnce_data();
    void aKnownFolderShowsTheFolderIconAtOnce();
    void sizesWithTheSameIntegerSizeShareAThumbnail();
    void largeImageIsScaledWhileItIsRead();
    void pdfThumbnailIsItsFirstPage();
    void sharedThumbnailCacheIsUsedWhileValid();
    void nothingIsStoredForFilesWithoutThumbnail_data();
    void nothingIsStoredForFilesWithoutThumbnail();
    void textFileShowsItsFirstLinesOnAPage();
    void videoShowsAFrame_data();
    void videoShowsAFrame();

private:
    // Shared by all tests and rows of this class, so the files in it need names that do not clash.
    // "missing.png" in particular must not be created by another test.
    QTemporaryDir m_dir;
};

void TestIconCache::itemsOnOtherVolumesAreMadeInTheBackground()
{
    ShareFixture fixture;
    IconCache cache(fixture.environment());
    // No extension: the name says nothing, the content says PDF.
    const QString remote = fixture.share + QStringLiteral("/report");
    const QString local = m_dir.filePath(QStringLiteral("report"));
    // The same bytes go to both places, so only the location differs between the two items.
    writeFile(remote, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    writeFile(local, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    const QString pdfIconName = IconCache::iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf"))).name();

    // A local item whose name tells its type gets its real icon at once; one whose name
    // says nothing is read in the background, never on the main thread.
    const QString named = m_dir.filePath(QStringLiteral("report.pdf"));
    writeFile(named, "%PDF-1.4\n");
    QCOMPARE(cache.icon(named).name(), pdfIconName);
    QCOMPARE(cache.pendingIconCount(), 0);
    // This first call starts the look-up and must not wait for it. The later call, after the count
    // has dropped to zero, shows that the type read from the content was kept.
    QVERIFY(cache.icon(local).name() != pdfIconName);
    QTRY_COMPARE(cache.pendingIconCount(), 0);
    QCOMPARE(cache.icon(local).name(), pdfIconName);

    // Two calls before the background job ends: one job, the placeholder both times.
    const QIcon first = cache.icon(remote);
    const QIcon second = cache.icon(remote);
    // The count is read before the event loop runs again, so it still includes the job that both
    // calls share.
    QCOMPARE(cache.pendingIconCount(), 1);
    QCOMPARE(first.name(), cache.placeholderIcon(remote).name());
    QCOMPARE(second.name(), first.name());
    QVERIFY(first.name() != pdfIconName);

    QTRY_COMPARE(cache.pendingIconCount(), 0);
    QCOMPARE(cache.icon(remote).name(), pdfIconName);
}

void TestIconCache::placeholdersComeFromTheNameAlone()
{
    ShareFixture fixture;
    IconCache cache(fixture.environment());
    // None of the items below the share exists, so reading them could not supply these icons. The
    // ending ".pdf" and the closing slash are all there is to go by, and the share's own path has
    // to be recognised as a volume.
    const QIcon volume = cache.placeholderIcon(fixture.share);
    const QIcon pdf = cache.placeholderIcon(fixture.share + QStringLiteral("/missing.pdf"));
    const QIcon folder = cache.placeholderIcon(fixture.share + QStringLiteral("/Reports/"));
    const QIcon data = cache.placeholderIcon(fixture.share + QStringLiteral("/README"));
    for (const QIcon &icon : {volume, pdf, folder, data})
        QVERIFY(!icon.isNull());
    QCOMPARE(pdf.name(), IconCache::iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf"))).name());
    QCOMPARE(folder.name(), IconCache::iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))).name());
    const QStringList names{volume.name(), pdf.name(), folder.name(), data.name()};
    // A set drops duplicates, so a size of 4 means that no two of the four placeholders look the
    // same.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 4);
}

void TestIconCache::listedItemsTakeTheTypeTheirListingGuessed_data()
{
    QTest::addColumn<QString>("name");
    // The folder rows need the empty value, so an empty file cannot be expressed in this table.
    QTest::addColumn<QByteArray>("contents"); // empty: a folder; "->x": a link to x
    QTest::addColumn<bool>("onShare");
    QTest::addColumn<QString>("expected"); // the MIME type whose icon is shown
    QTest::addColumn<bool>("atOnce");      // without a background job

    QTest::newRow("folder") << "Reports" << QByteArray() << false << "inode/directory" << true;
    QTest::newRow("folder on a share") << "Reports" << QByteArray() << true << "inode/directory" << true;
    QTest::newRow("named by extension") << "notes.txt" << QByteArray("x") << false << "text/plain" << true;
    QTest::newRow("a whole name that tells") << "Makefile" << QByteArray("all:\n") << false << "text/x-makefile" << true;
    QTest::newRow("no extension, read in the background") << "report" << QByteArray("%PDF-1.4\n") << false
                                                          << "application/pdf" << false;
    // The target does not exist, so there is no content to read and the icon can only come from
    // the link's own name.
    QTest::newRow("link shown by its name") << "paper.pdf" << QByteArray("->nowhere") << false << "application/pdf" << true;
    // The name would tell the type here, yet a file on another volume still goes through a
    // background job. The folder on a share above does not.
    QTest::newRow("on a share, read in the background") << "paper.pdf" << QByteArray("%PDF-1.4\n") << true
                                                         << "application/pdf" << false;
}

// A listed item's icon comes from the type its listing guessed on its worker: painting a
// row never asks the MIME database by name again (a name without an extension made Qt
// compile every wildcard glob on the main thread).
void TestIconCache::listedItemsTakeTheTypeTheirListingGuessed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, onShare);
    QFETCH(QString, expected);
    QFETCH(bool, atOnce);
    ShareFixture fixture;
    IconCache cache(fixture.environment());
    const QString folder = onShare ? fixture.share : fixture.base.filePath(QStringLiteral("local"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    // Order matters only in that an empty value is taken as a folder before the rest is looked at:
    // "->nowhere" becomes a link to "nowhere", and other bytes are written as they are.
    if (contents.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else if (contents.startsWith("->"))
        QVERIFY(QFile::link(QString::fromUtf8(contents.mid(2)), path));
    else
        writeFile(path, contents);
    // Built after the item is on disk, so that it describes what was just made.
    const FileItem item = makeFileItem(path);
    const QString wanted = IconCache::iconForMimeType(QMimeDatabase().mimeTypeForName(expected)).name();

    const QIcon first = cache.icon(item);
    // Read right after the first call, before events are handled: a finished job would already
    // have left the count.
    QCOMPARE(cache.pendingIconCount(), atOnce ? 0 : 1);
    // For the background rows the first icon is left open, and only the one after the job is
    // compared.
    if (atOnce)
        QCOMPARE(first.name(), wanted);
    QTRY_COMPARE(cache.pendingIconCount(), 0);
    QCOMPARE(cache.icon(item).name(), wanted);
}

void TestIconCache::aKnownFolderShowsTheFolderIconAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onShare");
    QTest::newRow("a plain name") << "Projects" << false;
    // ".2024" looks like an extension, so a guess by name could take this folder for a file.
    QTest::newRow("a name with a dot") << "photos.2024" << false;
    QTest::newRow("a folder on a share") << "Reports" << true;
}

// The listing says it is a folder: its icon is the folder's from the first paint, never the
// page of an unknown file while a look-up runs.
void TestIconCache::aKnownFolderShowsTheFolderIconAtOnce()
{
    QFETCH(QString, name);
    QFETCH(bool, onShare);
    ShareFixture fixture;
    IconCache cache(fixture.environment());
    const QString folder = (onShare ? fixture.share : m_dir.path()) + QLatin1Char('/') + name;
    QVERIFY(QDir().mkpath(folder));
    const QString folderIcon = IconCache::iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))).name();
    // The second argument is the caller's word that the path is a folder. With it neither the dot
    // in the name nor the share may lead to a look-up.
    QCOMPARE(cache.icon(folder, true).name(), folderIcon);
    QCOMPARE(cache.pendingIconCount(), 0);
}

void TestIconCache::sizesWithTheSameIntegerSizeShareAThumbnail()
{
    const QString path = m_dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(filled(QSize(600, 300), Qt::red).save(path));
    IconCache cache(PlaceEnvironment::system());

    // Asking for a cached thumbnail must not make one: it is empty here and filled only after the
    // request below.
    QVERIFY(!cache.cachedThumbnail(path, 128.0));
    const auto made = awaitThumbnail(cache, path, 128.0);
    QVERIFY(made);
    // The longer side gets the size in device pixels, rounded up: at a ratio of 1 the 600x300
    // picture becomes 128x64, at 1.5 it becomes 192x96.
    const int pixels = int(std::ceil(128.0 * qApp->primaryScreen()->devicePixelRatio()));
    QCOMPARE(made->size(), QSize(pixels, pixels / 2));

    QVERIFY(cache.cachedThumbnail(path, 128.0));
    // The fraction is cut off, not rounded: 128.7 finds the entry made for 128.0, while 129.0 has
    // a key of its own.
    QVERIFY(cache.cachedThumbnail(path, 128.7));
    QVERIFY(!cache.cachedThumbnail(path, 129.0));
    QCOMPARE(IconCache::thumbnailKey(path, 128.7), path + QStringLiteral("#128"));
}

// Bounds the memory used while a thumbnail is made: if the whole picture were decoded first, the
// process's peak would rise by about the size of that picture.
void TestIconCache::largeImageIsScaledWhileItIsRead()
{
    const QString path = m_dir.filePath(QStringLiteral("large.png"));
    {
        // The block frees this full-size image before memory is measured. The painter is a
        // temporary that ends with its statement, so the image is no longer being painted on when
        // it is saved.
        QImage image = filled(QSize(4000, 3000), Qt::darkGreen);
        QPainter(&image).fillRect(0, 0, 2000, 3000, Qt::yellow);
        QVERIFY(image.save(path));
    }
    // Four bytes a pixel: 4000 x 3000 x 4 / 1024 = 46875 KiB.
    const qint64 fullSizeKiB = qint64(4000) * 3000 * 4 / 1024;

    // Start counting the peak from what is resident now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" here makes Linux set the peak (VmHWM) back to the present resident size. Without
    // that, the peak left by building the test picture would hide any growth.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QSKIP("this kernel does not let a process reset its peak memory");
    // Closing writes out what QFile still buffers, so it has to come before the first reading.
    clear.close();
    const qint64 before = statusValue("VmRSS:");

    IconCache cache(PlaceEnvironment::system());
    const auto thumb = awaitThumbnail(cache, path, 200.0);
    QVERIFY(thumb);
    QCOMPARE(thumb->width(), int(std::ceil(200.0 * qApp->primaryScreen()->devicePixelRatio())));
    // A point near the left edge lies in the yellow half, which shows that the picture's content
    // arrived and not just an image of the right size.
    QCOMPARE(thumb->pixelColor(2, thumb->height() / 2), QColor(Qt::yellow));

    const qint64 growth = statusValue("VmHWM:") - before;
    // Half of a full-size copy, 23437 KiB, leaves room for the decoder and other allocations but
    // not for the whole picture.
    QVERIFY2(growth < fullSizeKiB / 2,
             qPrintable(QStringLiteral("peak grew by %1 KiB; a full-size copy is %2 KiB").arg(growth).arg(fullSizeKiB)));
}

void TestIconCache::pdfThumbnailIsItsFirstPage()
{
    const QString path = m_dir.filePath(QStringLiteral("doc.pdf"));
    {
        // The block matters: leaving it destroys the painter and then the writer, which completes
        // the file before the cache reads it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue); // page 1
        writer.newPage();
        // The second page differs in colour, so a blue centre in the thumbnail proves that page
        // one was drawn.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::red);
    }
    IconCache cache(PlaceEnvironment::system());
    const auto thumb = awaitThumbnail(cache, path, 64.0);
    QVERIFY(thumb);
    const int pixels = int(std::ceil(64.0 * qApp->primaryScreen()->devicePixelRatio()));
    QCOMPARE(thumb->height(), pixels); // A4 is taller than wide
    QVERIFY(thumb->width() < pixels);
    QCOMPARE(thumb->pixelColor(thumb->width() / 2, thumb->height() / 2), QColor(Qt::blue));
}

void TestIconCache::sharedThumbnailCacheIsUsedWhileValid()
{
    const QString path = m_dir.filePath(QStringLiteral("cached.png"));
    QVERIFY(filled(QSize(300, 300), Qt::red).save(path));
    // Entries in the shared cache are named after the MD5 of the file's encoded URI, so the same
    // bytes must serve for the name and for the URI stored inside.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/thumbnails/normal");
    QVERIFY(QDir().mkpath(folder));
    const QString entry = folder + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");

    // Writes a valid entry that is blue while the file itself is red, so the colour of a thumbnail
    // tells where it came from.
    auto writeEntry = [&](qint64 mtime) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        filled(QSize(128, 128), Qt::blue).save(&buffer, "png");
        QByteArray png = buffer.data();
        // 8 + 4 + 4 + 13 + 4 = 33 bytes: the signature, then length, type, data and checksum of
        // IHDR. PNG requires IHDR to be the first chunk, so the text goes in right behind it.
        const int afterHeader = 8 + 4 + 4 + 13 + 4; // signature, then the IHDR chunk
        png.insert(afterHeader, textChunk("Thumb::MTime", QByteArray::number(mtime)));
        // Inserted at the same offset, so this chunk ends up in front of the one with the time.
        png.insert(afterHeader, textChunk("Thumb::URI", uri));
        writeFile(entry, png);
    };
    // Whole seconds, the unit in which the entry's time is compared.
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();

    writeEntry(mtime);
    // Called directly on the class, without an IconCache, so nothing held in memory from an
    // earlier request can answer in place of the entry on disk.
    auto thumb = IconCache::makeThumbnail(path, 64);
    QVERIFY(thumb);
    QCOMPARE(thumb->pixelColor(10, 10), QColor(Qt::blue));
    // The entry is 128 pixels wide, enough for 64 but not for 200, and it must not be scaled up.
    QVERIFY(!IconCache::sharedCacheThumbnail(path, 200)); // "normal" is too small for 200

    // An entry for an older state of the file is ignored.
    writeEntry(mtime - 60);
    thumb = IconCache::makeThumbnail(path, 64);
    QVERIFY(thumb);
    QCOMPARE(thumb->pixelColor(10, 10), QColor(Qt::red));
}

void TestIconCache::nothingIsStoredForFilesWithoutThumbnail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The size is given because the data has a zero byte in it. Without it the array would end
    // after three bytes.
    QTest::newRow("data of no known kind") << QStringLiteral("blob.bin") << QByteArray("\x01\x02\x03\x00\xff\xfe", 6);
    QTest::newRow("broken PNG") << QStringLiteral("broken.png") << QByteArray("\x89PNG\r\n\x1a\nnot really");
    QTest::newRow("broken PDF") << QStringLiteral("broken.pdf") << QByteArray("%PDF-1.4 nothing else");
    QTest::newRow("missing file") << QStringLiteral("missing.png") << QByteArray();
}

void TestIconCache::nothingIsStoredForFilesWithoutThumbnail()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(name);
    if (!content.isEmpty())
        writeFile(path, content);
    IconCache cache(PlaceEnvironment::system());
    bool called = false;
    // Starts out holding an image, so the check below passes only if the callback really handed
    // over an empty result.
    std::optional<QImage> result = QImage();
    cache.thumbnail(path, 96.0, nullptr, [&](std::optional<QImage> image) {
        called = true;
        result = image;
    });
    QTRY_VERIFY(called);
    QVERIFY(!result);
    // A failure must not leave an entry that later calls would take for a thumbnail.
    QVERIFY(!cache.cachedThumbnail(path, 96.0));
}

void TestIconCache::textFileShowsItsFirstLinesOnAPage()
{
    const QString path = m_dir.filePath(QStringLiteral("notes.txt"));
    QByteArray text;
    // Far more lines than a small page can show, so the text has to be cut off somewhere.
    for (int i = 1; i <= 200; ++i)
        text += "Line " + QByteArray::number(i) + " of the notes, written out in full\n";
    writeFile(path, text);
    IconCache cache(PlaceEnvironment::system());
    const auto thumb = awaitThumbnail(cache, path, 96.0);
    QVERIFY(thumb);
    const int pixels = int(std::ceil(96.0 * qApp->primaryScreen()->devicePixelRatio()));
    QCOMPARE(thumb->height(), pixels); // a page: taller than wide
    QVERIFY(thumb->width() < pixels);
    // Row 1 lies in the top margin, above any text, so it must be light.
    QCOMPARE(thumb->pixelColor(thumb->width() / 2, 1).lightness() > 150, true); // paper
    // Ink in the page's upper part, where the first lines are.
    int ink = 0;
    // Counts dark pixels in the upper third only. Small text is blurred by smoothing, so a modest
    // number is asked for rather than exact shapes.
    for (int y = 0; y < thumb->height() / 3; ++y)
        for (int x = 0; x < thumb->width(); ++x)
            ink += thumb->pixelColor(x, y).lightness() < 128 ? 1 : 0;
    QVERIFY2(ink > 20, qPrintable(QStringLiteral("%1 dark pixels").arg(ink)));
    QVERIFY(cache.cachedThumbnail(path, 96.0));
    // When the variable names a file, the thumbnail is also saved there at four times its size, to
    // be looked at by eye. The test's outcome does not depend on it.
    if (const QString snapshot = qEnvironmentVariable("VELTO_TEXT_THUMBNAIL_SNAPSHOT"); !snapshot.isEmpty())
        thumb->scaled(thumb->size() * 4).save(snapshot);
}

void TestIconCache::videoShowsAFrame_data()
{
    QTest::addColumn<QString>("duration");
    QTest::newRow("two seconds: a frame from a second in") << QStringLiteral("2");
    // This clip ends before the one-second mark, so a frame taken from there would not exist.
    QTest::newRow("half a second: its first frame") << QStringLiteral("0.5");
}

void TestIconCache::videoShowsAFrame()
{
    QFETCH(QString, duration);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed (scripts/install-deps.sh installs it)");
    // The duration is part of the name, so the two rows do not write to the same file.
    const QString path = m_dir.filePath(QStringLiteral("clip-%1.mp4").arg(duration));
    ProcessRequest make;
    make.program = ffmpeg;
    // ffmpeg generates the clip itself: plain red, 320x240, 10 frames a second, which gives 20
    // frames for "2" and 5 for "0.5". With -nostdin it does not wait for input.
    make.arguments = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=red:s=320x240:r=10:d=") + duration, QStringLiteral("-c:v"),
                      QStringLiteral("mpeg4"), path};
    make.timeoutMs = 60000;
    const ProcessResult made = runProcess(make);
    QVERIFY2(made.ok(), qPrintable(made.message));

    IconCache cache(PlaceEnvironment::system());
    const auto thumb = awaitThumbnail(cache, path, 64.0);
    QVERIFY(thumb);
    const int pixels = int(std::ceil(64.0 * qApp->primaryScreen()->devicePixelRatio()));
    // The longer side is the width here: at a pixel ratio of 1 the frame becomes 64x48.
    QCOMPARE(thumb->width(), pixels); // 4:3, wider than tall
    QVERIFY(thumb->height() < pixels);
    const QColor middle = thumb->pixelColor(thumb->width() / 2, thumb->height() / 2);
    // Lossy video coding and colour conversion shift the shade a little, so the centre only has to
    // be clearly red, not exactly Qt::red.
    QVERIFY2(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60, qPrintable(middle.name()));
}

// Unlike the GUI-less variant, this creates an application with a screen, which primaryScreen(),
// the icons and the painting need.
QTEST_MAIN(TestIconCache)
#include "tst_iconcache.moc"
