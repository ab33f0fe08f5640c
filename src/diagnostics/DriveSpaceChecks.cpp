// The answers about free space given without the AI: a drive name pulled out of a casual
// question, generic phrases not taken for names, an honest answer for a drive that is not
// there, and a named internal volume answered with that very volume. Reads the shared volume
// cache only.
#include "diagnostics/SelfTest.h"

#include "search/SpaceAnswer.h"
#include "core/VolumeCache.h"

namespace {

QString shown(const std::optional<Insights::SpaceAnswer> &answer)
{
    return answer ? answer->text.left(60) : QStringLiteral("nil");
}

} // namespace

void runDriveSpaceChecks(const SelfTestContext &)
{
    using namespace Insights;
    const QString q1 = QStringLiteral("can u tell me how much space left in apple external drive");
    const QString q2 = QStringLiteral("how much space is left on my mac");
    const QString q3 = QStringLiteral("how full is the external drive");
    const QString q4 = QStringLiteral("how much space in our mac");
    const QString q5 = QStringLiteral("how much space is left on zebra pancake drive");

    const std::optional<QString> name = driveName(q1);
    selfTestCheck(driveName(q1) == QStringLiteral("Apple External Drive"),
                  QStringLiteral("drive name pulled from the question (%1)").arg(name.value_or(QStringLiteral("nil"))));
    selfTestCheck(!driveName(q2), QStringLiteral("generic \u201Cmy mac\u201D is not a drive name"));
    selfTestCheck(!driveName(q3), QStringLiteral("generic \u201Cexternal drive\u201D is not a drive name"));
    selfTestCheck(!driveName(q4), QStringLiteral("\u201Cour mac\u201D is not a drive name"));

    const std::optional<SpaceAnswer> ours = spaceAnswer(q4);
    selfTestCheck(spaceAnswer(q4) && !ours->text.contains(QLatin1String("isn't connected")),
                  QStringLiteral("\u201Chow much space in our mac\u201D answers with this computer's disk (%1)").arg(shown(ours)));
    const std::optional<SpaceAnswer> zebra = spaceAnswer(q5);
    selfTestCheck(zebra && zebra->text.startsWith(QLatin1String("**Zebra Pancake Drive** isn't connected to this computer.")),
                  QStringLiteral("unknown drive gets an honest answer (%1)").arg(shown(zebra)));

    const QList<VolumeInfo> volumes = VolumeCache::shared().values();
    const auto internal = std::find_if(volumes.cbegin(), volumes.cend(), [](const VolumeInfo &v) { return v.isInternal; });
    if (internal == volumes.cend())
        return;
    const std::optional<SpaceAnswer> named = spaceAnswer(QStringLiteral("how much space is left on ") + internal->name);
    selfTestCheck(named && !named->volumes.isEmpty() && named->volumes.first().path == internal->path,
                  QStringLiteral("named internal drive answered (%1)").arg(internal->name));
}
