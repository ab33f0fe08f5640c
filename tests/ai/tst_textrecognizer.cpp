#include "ai/TextRecognizer.h"
#include "core/CancellationFlag.h"

#include "ReadingFixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrentRun>

using namespace ReadingFixtures;

class TestTextRecognizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsBoldMonospacedText();
    void aBlankPictureHasNoText();
    void aPhotoWithoutTextHasNoText();
    void notAnImageHasNoText();
    void privateImagesAreNeverRead();
    void scannedPdfPagesCarryRecognitionMarkers();
    void scannedPdfStopsAtTheLimits();
    void enginesRunOnSeveralThreadsAtOnce();
    void aCancelledRecognitionGivesNothing();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestTextRecognizer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(TextRecognizer::dataFolder() + QStringLiteral("/eng.traineddata")),
             "tesseract-ocr-eng is not installed");
    QVERIFY(writeImage(path(QStringLiteral("sample.png")), selfTestTextImage(QStringLiteral("VELTO 12345"))));
}

void TestTextRecognizer::readsBoldMonospacedText()
{
    const std::optional<QString> text = TextRecognizer::imageText(path(QStringLiteral("sample.png")), 3072);
    QVERIFY(text);
    QVERIFY2(text->contains(QLatin1String("VELTO")) && text->contains(QLatin1String("12345")), qPrintable(*text));
    QCOMPARE(*text, text->trimmed());
}

void TestTextRecognizer::aBlankPictureHasNoText()
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(!TextRecognizer::recognizeText(blank));
    QVERIFY(!TextRecognizer::recognizeText(QImage()));
}

void TestTextRecognizer::aPhotoWithoutTextHasNoText()
{
    // Shapes and colours the engine reads stray letters into, unsure of each.
    QImage photo(1024, 768, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 1024, 768);
    sky.setColorAt(0, QColor(30, 90, 160));
    sky.setColorAt(1, QColor(200, 180, 120));
    painter.fillRect(photo.rect(), sky);
    painter.setPen(Qt::NoPen);
    QRandomGenerator random(2);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.drawEllipse(QPointF(random.bounded(1024), random.bounded(768)), random.bounded(5, 80), random.bounded(5, 80));
    }
    painter.end();
    QVERIFY(!TextRecognizer::recognizeText(photo));
}

void TestTextRecognizer::notAnImageHasNoText()
{
    QVERIFY(write(path(QStringLiteral("photo.jpg")), "VELTO 12345 is not a picture"));
    QVERIFY(!TextRecognizer::imageText(path(QStringLiteral("photo.jpg")), 3072));
    QVERIFY(!TextRecognizer::imageText(path(QStringLiteral("missing.png")), 3072));
}

void TestTextRecognizer::privateImagesAreNeverRead()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral(".ssh"))));
    QVERIFY(QFile::copy(path(QStringLiteral("sample.png")), path(QStringLiteral(".ssh/key.png"))));
    QVERIFY(QFile::link(path(QStringLiteral(".ssh/key.png")), path(QStringLiteral("holiday.png"))));
    QVERIFY(!TextRecognizer::imageText(path(QStringLiteral(".ssh/key.png")), 3072));
    QVERIFY(!TextRecognizer::imageText(path(QStringLiteral("holiday.png")), 3072));

    QVERIFY(writeImageOnlyPdf(path(QStringLiteral(".ssh/scan.pdf")), {selfTestTextImage(QStringLiteral("SCAN 98765"))}));
    QVERIFY(QFile::link(path(QStringLiteral(".ssh/scan.pdf")), path(QStringLiteral("invoice.pdf"))));
    QVERIFY(!TextRecognizer::ocrPDF(path(QStringLiteral("invoice.pdf")), 12000, 20));
}

void TestTextRecognizer::scannedPdfPagesCarryRecognitionMarkers()
{
    // Page 2 is blank and page 3 has no size worth drawing: neither gets a marker.
    const QString file = path(QStringLiteral("scanned.pdf"));
    QVERIFY(writeImageOnlyPdf(file, {selfTestTextImage(QStringLiteral("SCAN 98765")), QImage(),
                                     selfTestTextImage(QStringLiteral("PAGE 444"))}));
    const std::optional<QString> text = TextRecognizer::ocrPDF(file, 12000, 20);
    QVERIFY(text);
    QVERIFY2(text->startsWith(QLatin1String("--- page 1 (OCR) ---\n")), qPrintable(*text));
    QVERIFY2(text->contains(QLatin1String("SCAN")) && text->contains(QLatin1String("98765")), qPrintable(*text));
    QVERIFY2(!text->contains(QLatin1String("--- page 2")), qPrintable(*text));
    QVERIFY2(text->contains(QLatin1String("\n--- page 3 (OCR) ---\n")) && text->contains(QLatin1String("444")),
             qPrintable(*text));

    QVERIFY(!TextRecognizer::ocrPDF(path(QStringLiteral("sample.png")), 12000, 20)); // not a PDF
    QVERIFY(writeImageOnlyPdf(path(QStringLiteral("blank.pdf")), {QImage()}));
    QVERIFY(!TextRecognizer::ocrPDF(path(QStringLiteral("blank.pdf")), 12000, 20));
}

void TestTextRecognizer::scannedPdfStopsAtTheLimits()
{
    const QString file = path(QStringLiteral("three.pdf"));
    QVERIFY(writeImageOnlyPdf(file, {selfTestTextImage(QStringLiteral("FIRST 111")), selfTestTextImage(QStringLiteral("SECOND 222")),
                                     selfTestTextImage(QStringLiteral("THIRD 333"))}));
    const std::optional<QString> onePage = TextRecognizer::ocrPDF(file, 12000, 1);
    QVERIFY(onePage);
    QVERIFY2(onePage->contains(QLatin1String("111")) && !onePage->contains(QLatin1String("page 2")), qPrintable(*onePage));

    // Ten characters are reached on the first page: the second is never rendered.
    const std::optional<QString> short10 = TextRecognizer::ocrPDF(file, 10, 20);
    QVERIFY(short10);
    QCOMPARE(*short10, QStringLiteral("--- page 1"));
}

void TestTextRecognizer::enginesRunOnSeveralThreadsAtOnce()
{
    const QString file = path(QStringLiteral("sample.png"));
    QList<QFuture<std::optional<QString>>> runs;
    for (int i = 0; i < 4; ++i)
        runs.append(QtConcurrent::run([file] { return TextRecognizer::imageText(file, 3072); }));
    for (auto &run : runs) {
        const std::optional<QString> text = run.result();
        QVERIFY(text && text->contains(QLatin1String("12345")));
    }
}

void TestTextRecognizer::aCancelledRecognitionGivesNothing()
{
    CancellationFlag flag;
    flag.cancel();
    QVERIFY(!TextRecognizer::imageText(path(QStringLiteral("sample.png")), 3072, &flag));
    QVERIFY(!TextRecognizer::ocrPDF(path(QStringLiteral("scanned.pdf")), 12000, 20, &flag));
}

QTEST_MAIN(TestTextRecognizer)
#include "tst_textrecognizer.moc"
