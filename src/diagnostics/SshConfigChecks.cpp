#include "diagnostics/SelfTest.h"
#include "remote/SshConfigHosts.h"

// The hosts of an ssh configuration: patterns ("*", "?", "!") are left out, and "host" is
// read in any letter case.
void runSshConfigChecks(const SelfTestContext &)
{
    const QByteArray config = "Host *\n  User x\nHost mini mac-mini\n\tHostName 1.2.3.4\nhost box !bad gw?\n";
    const QStringList hosts = parseSshConfigHosts(config);
    selfTestCheck(hosts == QStringList{QStringLiteral("mini"), QStringLiteral("mac-mini"), QStringLiteral("box")},
                  QStringLiteral("ssh config parsing skips wildcards (%1)").arg(selfTestList(hosts)));
}
