// Every symbol a subsystem shows comes from the theme or from a registered glyph, never the
// gear that stands in for a missing one; icons carry a 2x picture; the caller's colour is the
// one painted; a status badge is drawn even where the theme has the name.
#include "widgets/SymbolIcon.h"

#include "ai/Agent.h"
#include "ai/ToolCatalogue.h"
#include "assistant/AssistantGlyphs.h"
#include "fileops/ActivityLog.h"
#include "mail/MailAccount.h"
#include "music/MiniPlayerBar.h"
#include "organize/FolderCompare.h"
#include "organize/OrganizeGlyphs.h"
#include "window/TransferGlyphs.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

// Checks that the symbols named by models and views can be painted, and in the caller's colour.
// The glyphs of three parts of the program are registered first; a data function then gathers
// names, some asked of the models and some listed by hand, and each becomes a row of the resolving
// test. Two helpers supply the pictures to compare: one paints as the program does, the other
// draws the glyph alone. Pictures are compared pixel by pixel, so both helpers use one format,
// default size and tint.
class TestSymbolIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyUsedSymbolResolves_data();
    void everyUsedSymbolResolves();
    void drawnRowsIgnoreTheTheme_data();
    void drawnRowsIgnoreTheTheme();
    void anUnknownNameDrawsTheGear();
};

namespace {

// Three channels far apart, so no grey passes for it: showsTint needs red near 200, green near 30
// and blue near 120 at once.
const QColor tint(200, 30, 120);

QImage picture(const QString &id, int size = 24)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in its memory; without this fill two pictures of one symbol
    // could differ.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, id, QRectF(0, 0, size, size), tint);
    painter.end();
    return image;
}

// Leaves the theme out. For a name without a glyph it draws the gear, which is how the tests below
// get a gear to compare with.
QImage glyph(const QString &id, int size = 24)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSymbolGlyph(painter, id, QRectF(0, 0, size, size), tint);
    painter.end();
    return image;
}

// Whether the most opaque pixels have the tint (a theme may fade a whole symbol, Adwaita's
// "mail-read" is half transparent; filled badges also hold white marks).
bool showsTint(const QImage &image)
{
    // Unpremultiplied, so a faded pixel still gives its own colour: the tint's red of 200 at alpha
    // 128 would be stored premultiplied as about 100.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x)
            most = std::max(most, plain.pixelColor(x, y).alpha());
    }
    // An empty picture ends here with most at 0; further down, its transparent pixels would count
    // as the most opaque ones.
    if (most < 100)
        return false;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor c = plain.pixelColor(x, y);
            // Measured from the peak: with most at 128 a pixel needs alpha 120 or more. Each
            // channel may be off by at most 11, so red passes from 189 to 211.
            if (c.alpha() >= most - 8 && std::abs(c.red() - tint.red()) < 12 && std::abs(c.green() - tint.green()) < 12
                && std::abs(c.blue() - tint.blue()) < 12)
                return true;
        }
    }
    return false;
}

} // namespace

// Qt Test runs this once, before the data functions. Names that only these calls supply would
// otherwise come out as the gear.
void TestSymbolIcon::initTestCase()
{
    registerAssistantGlyphs();
    registerOrganizeGlyphs();
    registerTransferGlyphs();
}

void TestSymbolIcon::everyUsedSymbolResolves_data()
{
    QTest::addColumn<QString>("id");
    const auto add = [](const QString &where, const QString &id) {
        // The tag carries the place as well as the name, so "assistant: velto-rename" and
        // "palette: velto-rename" stay separate rows and a failure says who uses the symbol.
        QTest::newRow(qPrintable(where + QStringLiteral(": ") + id)) << id;
    };
    // What the models name: the tools' steps, the Activity entries, compare's statuses, the
    // speaker for each volume and the mail services.
    for (const QJsonValue &schema : agentToolSchemas()) {
        const QString name = schema[QStringLiteral("function")][QStringLiteral("name")].toString();
        // A tool without a step label adds no row and is no failure here.
        if (const std::optional<StepLabel> label = toolStepLabel(name, {}))
            add(QStringLiteral("step ") + name, label->symbol);
    }
    for (const QString &kind : {ActivityKind::change, ActivityKind::undo, ActivityKind::error, ActivityKind::transfer,
                                ActivityKind::transferFailed, ActivityKind::remote, ActivityKind::download,
                                ActivityKind::mail, ActivityKind::workspace}) {
        // Every kind meets every title, 9 × 7 = 63 rows, so an icon chosen by kind, by title or by
        // both is covered.
        for (const char *title : {"Move to Trash", "Rename", "New Folder", "Set Tags", "Compress", "Move", "Copy"})
            add(QStringLiteral("activity ") + kind + QLatin1Char(' ') + QLatin1String(title),
                ActivityEntry{{}, {}, kind, QLatin1String(title)}.icon());
    }
    for (const FolderCompare::Status status : FolderCompare::allStatuses)
        add(QStringLiteral("compare"), FolderCompare::symbol(status));
    for (const double volume : {0.0, 0.2, 0.5, 1.0})
        add(QStringLiteral("music"), speakerSymbol(volume));
    for (const MailProvider &provider : MailProvider::all())
        add(QStringLiteral("mail ") + provider.label(), provider.symbol());
    // What the views name themselves.
    const QList<std::pair<const char *, QStringList>> views{
        {"assistant",
         {"velto-sparkles", "velto-sparkle", "folder", "velto-folder-organize", "velto-chart-pie", "edit-find",
          "chat-message-new", "document-edit", "document-send", "media-playback-stop", "dialog-information", "emblem-ok",
          "velto-circle", "velto-circle-active", "dialog-error", "user-trash", "process-stop", "dialog-warning", "go-next",
          "velto-checklist", "velto-bolt", "folder-new", "velto-rename", "velto-move", "velto-tag", "edit-delete"}},
        {"activity", {"edit-undo", "document-open-recent"}},
        {"transfers",
         {"velto-send", "velto-download", "velto-move", "edit-copy", "emblem-ok", "dialog-error", "velto-pause-filled",
          "velto-resume-filled", "process-stop", "velto-reveal-filled", "velto-transfers", "velto-transfers-done",
          "velto-transfers-failed"}},
        {"organize",
         {"velto-text-cursor", "velto-equal", "velto-renamed-to", "dialog-warning", "velto-compare", "velto-swap",
          "velto-folder-filled", "velto-file", "system-search"}},
        {"palette",
         {"velto-rename", "system-search", "velto-tag", "velto-folder-organize", "edit-clear-all", "edit-copy",
          "folder-new", "document-new", "document-edit", "view-dual", "go-down", "package-x-generic", "go-jump", "go-up",
          "view-reveal", "user-trash", "edit-paste", "utilities-terminal", "view-list", "view-list-bullet", "view-paged",
          "view-grid", "view-conceal", "dialog-information", "drive-harddisk", "document-open-recent", "camera-photo",
          "chat-message-new", "velto-sparkles"}},
        {"music",
         {"media-playlist-shuffle", "media-skip-backward", "media-playback-start", "media-playback-pause",
          "media-skip-forward", "media-playlist-repeat", "media-playlist-repeat-song", "audio-x-generic",
          "view-list-bullet", "window-close", "dialog-warning"}},
    };
    for (const auto &[where, ids] : views) {
        for (const QString &id : ids)
            add(QLatin1String(where), id);
    }
}

void TestSymbolIcon::everyUsedSymbolResolves()
{
    QFETCH(QString, id);
    QVERIFY(symbolResolves(id));
    // The check above asks about the name, this one about the pixels: both pictures have the same
    // size and tint, so they are equal when what was painted is the gear.
    QVERIFY2(picture(id) != glyph(QStringLiteral("velto-no-such-symbol")), "the gear stands in");
    const QIcon icon = symbolIcon(id, 16, tint);
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    // At a device pixel ratio of 2 a 16 by 16 icon needs 32 by 32 real pixels, and QPixmap::size
    // counts real pixels.
    const QPixmap twice = icon.pixmap(QSize(16, 16), 2.0);
    QCOMPARE(twice.size(), QSize(32, 32));
    QVERIFY2(showsTint(twice.toImage()), "the colour is not the one asked for");
}

void TestSymbolIcon::drawnRowsIgnoreTheTheme_data()
{
    QTest::addColumn<QString>("id");
    for (const char *id : {"emblem-ok", "dialog-error", "process-stop", "edit-delete", "edit-copy", "network-server"})
        QTest::newRow(id) << QString::fromLatin1(id);
}

void TestSymbolIcon::drawnRowsIgnoreTheTheme()
{
    QFETCH(QString, id);
    // Asked first, because a name without a glyph draws the gear both ways and the comparison
    // below would pass.
    QVERIFY(hasSymbolGlyph(id));
    QCOMPARE(picture(id), glyph(id));
}

void TestSymbolIcon::anUnknownNameDrawsTheGear()
{
    const QString unknown = QStringLiteral("velto-nothing-by-this-name");
    QVERIFY(!symbolResolves(unknown));
    // Has to be set before the first painting, and the test fails if the message never comes.
    // symbolResolves ran before it, so that check must not use up the one warning.
    QTest::ignoreMessage(QtWarningMsg, "velto: no symbol named \"velto-nothing-by-this-name\"");
    const QImage shown = picture(unknown);
    QCOMPARE(shown, glyph(QStringLiteral("velto-no-such-symbol")));
    QVERIFY(showsTint(picture(unknown, 64)));
    // Warned once: painting it again says nothing more.
    picture(unknown);
}

QTEST_MAIN(TestSymbolIcon)
#include "tst_symbolicon.moc"
