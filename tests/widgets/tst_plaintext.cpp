// Labels, message boxes and tooltips show outside text as written: hostile markup (a picture
// read from a device, a large picture, links, nested tables, entities, a big style) reads
// literally and loads nothing, whichever way the text reaches them.
#include "widgets/PlainLabel.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/PlainToolTip.h"

#include "support/HostileMarkup.h"

#include <QTemporaryDir>
#include <QTest>

class TestPlainText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void labelShowsMarkupAsWritten_data();
    void labelShowsMarkupAsWritten();
    void messageBoxShowsMarkupAsWritten_data();
    void messageBoxShowsMarkupAsWritten();
    void toolTipShowsMarkupAsWritten_data();
    void toolTipShowsMarkupAsWritten();
    void plainToolTipKeepsPlainText_data();
    void plainToolTipKeepsPlainText();

private:
    QTemporaryDir m_dir;
    QString m_picture;
};

void TestPlainText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_picture = hostilePicture(m_dir.path());
}

void TestPlainText::labelShowsMarkupAsWritten_data()
{
    addHostileMarkupRows(m_picture);
}

void TestPlainText::labelShowsMarkupAsWritten()
{
    QFETCH(QString, markup);
    PlainLabel made(markup);
    made.show();
    verifyShownAsWritten(&made, markup);
    if (QTest::currentTestFailed())
        return;

    // Set later, and on a label that wraps.
    PlainLabel later;
    later.setWordWrap(true);
    later.show();
    later.setText(markup);
    verifyShownAsWritten(&later, markup);
}

void TestPlainText::messageBoxShowsMarkupAsWritten_data()
{
    addHostileMarkupRows(m_picture);
}

void TestPlainText::messageBoxShowsMarkupAsWritten()
{
    QFETCH(QString, markup);
    PlainMessageBox box(QMessageBox::Warning, QStringLiteral("Velto"), markup);
    box.setInformativeText(markup);
    const auto *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    verifyShownAsWritten(text, markup);
    if (QTest::currentTestFailed())
        return;
    verifyShownAsWritten(informative, markup);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!informative->openExternalLinks() || informative->textFormat() == Qt::PlainText);

    // Through QMessageBox's own calls, as code holding a QMessageBox pointer makes them.
    PlainMessageBox other(nullptr);
    QMessageBox &base = other;
    base.setText(markup);
    base.setInformativeText(markup);
    verifyShownAsWritten(other.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")), markup);
    if (QTest::currentTestFailed())
        return;
    verifyShownAsWritten(other.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")), markup);
}

void TestPlainText::toolTipShowsMarkupAsWritten_data()
{
    addHostileMarkupRows(m_picture);
}

void TestPlainText::toolTipShowsMarkupAsWritten()
{
    QFETCH(QString, markup);
    verifyToolTipAsWritten(plainToolTip(markup), markup);
    // Markup on a later line, or after a name.
    verifyToolTipAsWritten(plainToolTip(QStringLiteral("Browse ") + markup), QStringLiteral("Browse ") + markup);
    verifyToolTipAsWritten(plainToolTip(QStringLiteral("~/Inbox\n") + markup), markup);
}

void TestPlainText::plainToolTipKeepsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a path") << QStringLiteral("/home/me/Documents/report.pdf");
    QTest::newRow("an ampersand") << QStringLiteral("Tom & Jerry.mp3");
    QTest::newRow("a comparison") << QStringLiteral("a < b");
    QTest::newRow("two lines") << QStringLiteral("first\nsecond");
}

void TestPlainText::plainToolTipKeepsPlainText()
{
    QFETCH(QString, text);
    QCOMPARE(plainToolTip(text), text);
}

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
