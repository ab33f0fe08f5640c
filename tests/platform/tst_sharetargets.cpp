// Share targets: the devices KDE Connect lists and the mail program's attachments.
#include "platform/ShareTargets.h"

#include <QTest>

class TestShareTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kdeConnectDevices();
    void mailAttachesEachFile();
};

void TestShareTargets::kdeConnectDevices()
{
    // The second line begins with a dash and the third is empty. Both are dropped, so four lines
    // give two devices. An id ends at the first space and the name keeps its own spaces.
    const QByteArray output("a1b2c3 Pixel 7\n-d evil\n\nff00 Laptop\n");
    const QList<ShareTargets::Device> devices = ShareTargets::parseDevices(output);
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0), (ShareTargets::Device{"a1b2c3", "Pixel 7"}));
    QCOMPARE(devices.at(1), (ShareTargets::Device{"ff00", "Laptop"}));
}

void TestShareTargets::mailAttachesEachFile()
{
    // Each path stays one argument behind its own "--attach", so spaces and quotes need no
    // escaping.
    QCOMPARE(ShareTargets::mailArguments({"/a b/one \"x\".pdf", "/two"}),
             (QStringList{"--attach", "/a b/one \"x\".pdf", "--attach", "/two"}));
}

QTEST_GUILESS_MAIN(TestShareTargets)
#include "tst_sharetargets.moc"
