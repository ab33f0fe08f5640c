// The flat button of Velto's bars: raised only under the pointer, its tooltip shown as
// written and read out as its name, reached by Tab only where its bar asks for it, and
// wearing the focus ring while it has the keyboard.
#include "widgets/FlatToolButton.h"

#include "widgets/FocusRing.h"
#include "widgets/PlainToolTip.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QTest>

class TestFlatToolButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void guarantees_data();
    void guarantees();
    void tabStopsOnlyWhereAsked();
    void focusedButtonWearsTheRing();
};

namespace {

const QStringList backIcon = {QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")};

// How many pixels of `button`'s picture are drawn in `colour`.
int pixelsOf(QWidget *button, const QColor &colour)
{
    const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == colour)
                ++count;
        }
    }
    return count;
}

} // namespace

void TestFlatToolButton::initTestCase()
{
    QApplication::setStyle(new FocusRingStyle);
}

void TestFlatToolButton::guarantees_data()
{
    QTest::addColumn<QStringList>("icon");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<FlatToolButton::Keyboard>("keyboard");
    QTest::addColumn<Qt::FocusPolicy>("focus");

    // The window's toolbar and the mail and server bars: Tab stops on them.
    QTest::newRow("toolbar button") << backIcon << QStringLiteral("Back") << FlatToolButton::Keyboard::tab << Qt::TabFocus;
    // The second pane's header, the preview window and the answer card leave the keyboard
    // in their view.
    QTest::newRow("header button") << backIcon << QStringLiteral("Enclosing folder") << FlatToolButton::Keyboard::mouseOnly
                                   << Qt::NoFocus;
    // A name that looks like markup is shown and read as written.
    QTest::newRow("tip like markup") << backIcon << QStringLiteral("<b>Stop</b> <img src=\"/dev/zero\">")
                                     << FlatToolButton::Keyboard::mouseOnly << Qt::NoFocus;
    // The view pickers set their own icon and name.
    QTest::newRow("bare") << QStringList() << QString() << FlatToolButton::Keyboard::mouseOnly << Qt::NoFocus;
}

void TestFlatToolButton::guarantees()
{
    QFETCH(QStringList, icon);
    QFETCH(QString, tip);
    QFETCH(FlatToolButton::Keyboard, keyboard);
    QFETCH(Qt::FocusPolicy, focus);
    FlatToolButton button(icon, tip, keyboard);
    QVERIFY(button.autoRaise());
    QCOMPARE(button.focusPolicy(), focus);
    QCOMPARE(button.icon().isNull(), icon.isEmpty());
    QCOMPARE(button.toolTip(), plainToolTip(tip));
    QVERIFY(tip.isEmpty() || !Qt::mightBeRichText(tip) || button.toolTip() != tip);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), tip);
}

// Tab from a field skips the header's button and stops on the toolbar's.
void TestFlatToolButton::tabStopsOnlyWhereAsked()
{
    QWidget window;
    auto *first = new QLineEdit;
    auto *header = new FlatToolButton(backIcon, QStringLiteral("Back"));
    auto *toolbar = new FlatToolButton(backIcon, QStringLiteral("Forward"), FlatToolButton::Keyboard::tab);
    auto *last = new QLineEdit;
    auto *row = new QHBoxLayout(&window);
    for (QWidget *widget : {static_cast<QWidget *>(first), static_cast<QWidget *>(header), static_cast<QWidget *>(toolbar),
                            static_cast<QWidget *>(last)})
        row->addWidget(widget);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::OtherFocusReason);
    QVERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(toolbar->hasFocus());
    QTest::keyClick(toolbar, Qt::Key_Tab);
    QVERIFY(last->hasFocus());
    // A click on a button leaves the keyboard where it was.
    QTest::mouseClick(header, Qt::LeftButton);
    QVERIFY(last->hasFocus());
}

// The ring in the highlight colour goes round the button while it has the keyboard, and
// only then.
void TestFlatToolButton::focusedButtonWearsTheRing()
{
    const QColor ring(255, 0, 255);
    QWidget window;
    auto *field = new QLineEdit;
    auto *button = new FlatToolButton(backIcon, QStringLiteral("Back"), FlatToolButton::Keyboard::tab);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Highlight, ring);
    button->setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    row->addWidget(field);
    row->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::OtherFocusReason);
    QCOMPARE(pixelsOf(button, ring), 0);
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(button->hasFocus());
    // At least the straight runs of a two-pixel line along the four sides.
    const int least = button->width() + button->height();
    QVERIFY2(pixelsOf(button, ring) >= least, qPrintable(QString::number(pixelsOf(button, ring))));
    QTest::keyClick(button, Qt::Key_Tab);
    QVERIFY(!button->hasFocus());
    QCOMPARE(pixelsOf(button, ring), 0);
}

QTEST_MAIN(TestFlatToolButton)
#include "tst_flattoolbutton.moc"
