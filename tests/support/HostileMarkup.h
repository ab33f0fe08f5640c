#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QTest>
#include <QTextDocument>

// Markup that a server, the model, a file's name or its contents may hold. Wherever Velto
// shows it, it reads as written and nothing it names is loaded: a picture from a device would
// be read forever, a large picture or a big style would make the label grow.
struct HostileMarkup
{
    const char *name;
    QString text;
};

// A 600×600 picture in `folder`, for markup that names it.
inline QString hostilePicture(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("large-picture.png"));
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    picture.save(path);
    return path;
}

inline QList<HostileMarkup> hostileMarkup(const QString &picture)
{
    return {
        {"picture read from a device", QStringLiteral("<img src=\"/dev/zero\">")},
        {"large picture", QStringLiteral("<img src=\"%1\">").arg(picture)},
        {"bold", QStringLiteral("<b>x</b>")},
        {"link", QStringLiteral("<a href=\"file:///etc/passwd\">open me</a>")},
        {"nested tables", QStringLiteral("<table><tr><td><table><tr><td>deep</td></tr></table></td></tr></table>")},
        {"entities", QStringLiteral("a &lt;b&gt; &amp; c")},
        {"big style", QStringLiteral("<p style=\"font-size:300px\">big</p>")},
    };
}

// QTest rows of a single QString column "markup".
inline void addHostileMarkupRows(const QString &picture)
{
    QTest::addColumn<QString>("markup");
    for (const HostileMarkup &markup : hostileMarkup(picture))
        QTest::newRow(markup.name) << markup.text;
}

// The label shows `shown` (all of its text, or the part of it that came from outside) as
// written: plain, holding it, and not grown by anything it names. The format is asked
// first, so a label that would read forever is not measured.
inline void verifyShownAsWritten(const QLabel *label, const QString &shown)
{
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY2(label->text().contains(shown), qPrintable(label->text()));
    QVERIFY2(label->sizeHint().height() < 200, qPrintable(QString::number(label->sizeHint().height())));
}

// Qt shows the tooltip as `shown`: plain text Qt doesn't take for markup, or markup that
// reads as it.
inline void verifyToolTipAsWritten(const QString &tip, const QString &shown)
{
    if (!Qt::mightBeRichText(tip)) {
        QVERIFY2(tip.contains(shown), qPrintable(tip));
        return;
    }
    QTextDocument document;
    document.setHtml(tip);
    QVERIFY2(document.toPlainText().contains(shown), qPrintable(tip + QStringLiteral(" reads ") + document.toPlainText()));
}
