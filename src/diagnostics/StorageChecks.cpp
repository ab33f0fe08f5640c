#include "core/Storage.h"
#include "diagnostics/SelfTest.h"
#include "platform/MountTable.h"

// Where an item is stored: classification of cloud, home and volume paths, the folder
// trails and the search scopes. The paths under the home folder are text only: nothing
// there is created, and none of them need exist.
void runStorageChecks(const SelfTestContext &context)
{
    const QString home = context.home;

    const Storage drive = Storage::classify(home + QStringLiteral("/Google Drive/My Drive/a.zip"));
    selfTestCheck(drive.kind == Storage::Kind::cloud && drive.name.startsWith(QLatin1String("Google Drive"))
                      && drive.provider == QStringLiteral("google-drive"),
                  QStringLiteral("storage: Google Drive folder (%1)").arg(drive.name));

    const Storage dropbox = cloudProvider(QStringLiteral("Dropbox-Personal"));
    selfTestCheck(dropbox.name.startsWith(QLatin1String("Dropbox")) && dropbox.provider == QStringLiteral("dropbox"),
                  QStringLiteral("storage: Dropbox folder"));

    selfTestCheck(cloudProvider(QStringLiteral("Acme-Work")).name == QLatin1String("Acme"),
                  QStringLiteral("storage: unknown provider named from its folder"));

    const QString homeFile = home + QStringLiteral("/Documents/Taxes/a.pdf");
    const Storage local = Storage::classify(homeFile);
    selfTestCheck(local.kind == Storage::Kind::local && local.id == QLatin1String("/"),
                  QStringLiteral("storage: home file is This Computer"));
    selfTestCheck(local.trail(homeFile) == QStringLiteral("Documents \u203A Taxes"),
                  QStringLiteral("storage: folder trail relative to home"));
    selfTestCheck(drive.trail(drive.id + QStringLiteral("/My Drive/Work/a.zip")) == QStringLiteral("My Drive \u203A Work"),
                  QStringLiteral("storage: folder trail relative to the drive"));

    // The first drive or share other than this computer's own disks; no line without one.
    for (const QString &volume : mountedVolumes()) {
        if (volume == QLatin1String("/") || gvfsShareScheme(volume.section(QLatin1Char('/'), -1)) == QLatin1String("google-drive"))
            continue;
        const Storage storage = Storage::classify(volume + QStringLiteral("/x/y.bin"));
        selfTestCheck((storage.kind == Storage::Kind::external || storage.kind == Storage::Kind::network) && storage.id == volume,
                      QStringLiteral("storage: volume file (%1)").arg(storage.name));
        break;
    }

    const QStringList scopes = searchScopes();
    selfTestCheck(!scopes.isEmpty() && scopes.first() == home, QStringLiteral("storage: search scopes start at home"));
}
