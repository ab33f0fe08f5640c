// Texts too wide for their place lose their middle, and a quoted name gives way before the
// words around it: a title never shrinks to "Stopped copying “…n”".
#include "widgets/MiddleElide.h"

#include <QApplication>
#include <QTest>

class TestMiddleElide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fit_data();
    void fit();
};

namespace {

const QString title = QStringLiteral("Stopped copying \u201Choliday-video-2024-family-reunion-final.mov\u201D to Backup");

} // namespace

void TestMiddleElide::fit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("room"); // what the width is made of: the text it must hold
    QTest::addColumn<bool>("aroundKept");
    QTest::addColumn<bool>("whole");

    QTest::newRow("fits") << title << title << true << true;
    QTest::newRow("the name gives way") << title << QStringLiteral("Stopped copying \u201Choliday-vid\u2026\u201D to Backup")
                                        << true << false;
    // No room for the words and a few letters of the name: the whole text loses its middle.
    QTest::newRow("too narrow for the words") << title << QStringLiteral("Stopped co") << false << false;
    QTest::newRow("no quoted name") << QStringLiteral("Velto has no sound device: install PipeWire to hear it")
                                    << QStringLiteral("Velto has no sound dev") << false << false;
}

void TestMiddleElide::fit()
{
    QFETCH(QString, text);
    QFETCH(QString, room);
    QFETCH(bool, aroundKept);
    QFETCH(bool, whole);
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(room);
    const QString shown = MiddleElide::fit(text, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    QCOMPARE(shown == text, whole);
    if (whole)
        return;
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Both ends stay: cut in the middle, never at the end.
    QCOMPARE(shown.front(), text.front());
    QCOMPARE(shown.back(), text.back());
    if (aroundKept) {
        QVERIFY2(shown.startsWith(QStringLiteral("Stopped copying \u201C")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral(".mov\u201D to Backup")) || shown.endsWith(QStringLiteral("\u201D to Backup")),
                 qPrintable(shown));
        // The name keeps letters at both ends.
        const QString name = shown.section(QChar(0x201C), 1).section(QChar(0x201D), 0, 0);
        QVERIFY2(name.size() >= 7, qPrintable(shown));
    }
}

QTEST_MAIN(TestMiddleElide)
#include "tst_middleelide.moc"
