/*
 * Builds a StorageIcon from a Storage and a pixel size, without a window, and reads back its size,
 * tooltip and pixmap. QTest runs each test once per row of its _data partner, so column names and
 * types must match the QFETCH lines. One test covers plain names, the other names holding markup.
 */
#include "views/StorageIcon.h"

#include "support/HostileMarkup.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class TestStorageViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storageIconShowsThePlace_data();
    void storageIconShowsThePlace();
    void aVolumeLabelReadsAsWritten_data();
    void aVolumeLabelReadsAsWritten();
};

// QTest columns store their cells by meta type, so the enum needs one.
Q_DECLARE_METATYPE(Storage::Kind)

void TestStorageViews::storageIconShowsThePlace_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Storage::Kind>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("this computer in the filter bar") << "/" << "This Computer" << Storage::Kind::local << 14;
    QTest::newRow("cloud folder in a trail") << "/home/ann/Dropbox" << "Dropbox" << Storage::Kind::cloud << 11;
    QTest::newRow("USB stick") << "/media/ann/STICK" << "STICK" << Storage::Kind::external << 14;
    QTest::newRow("network share") << "/mnt/nas" << "nas" << Storage::Kind::network << 14;
}

void TestStorageViews::storageIconShowsThePlace()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(Storage::Kind, kind);
    QFETCH(int, size);
    StorageIcon icon(Storage{id, name, kind, std::nullopt}, size);
    QCOMPARE(icon.size(), QSize(size, size));
    QCOMPARE(icon.toolTip(), name);
    QVERIFY(!icon.pixmap().isNull());
    // Runs only when the variable is set. The cloud row's 11 pixels become 88; the kind's number
    // names the picture, so rows sharing a kind would overwrite each other.
    if (const QString out = qEnvironmentVariable("VELTO_GRAB_DIR"); !out.isEmpty())
        icon.grab().scaled(size * 8, size * 8).save(out + QStringLiteral("/storage-icon-") + QString::number(int(kind)) + QStringLiteral(".png"));
}

void TestStorageViews::aVolumeLabelReadsAsWritten_data()
{
    // Static, because a local directory would be deleted on return, before the rows are run.
    static QTemporaryDir pictures;
    addHostileMarkupRows(hostilePicture(pictures.path()));
}

// A stick's label is written by whoever formatted it.
void TestStorageViews::aVolumeLabelReadsAsWritten()
{
    QFETCH(QString, markup);
    StorageIcon icon(Storage{QStringLiteral("/media/ann/STICK"), markup, Storage::Kind::external, std::nullopt}, 14);
    verifyToolTipAsWritten(icon.toolTip(), markup);
}

QTEST_MAIN(TestStorageViews)
#include "tst_storageviews.moc"
