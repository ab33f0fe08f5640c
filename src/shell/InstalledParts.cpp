/*
 * Answers whether a part is there from a process-wide set that starts empty and that install()
 * fills or reduces. Walking from begin() to end() visits a fixed table instead, so it doesn't tell
 * what is installed.
 */
#include "shell/InstalledParts.h"

#include <QSet>

namespace {

// Follows the enum's order by hand; both have to change together.
constexpr CommandFeature allParts[] = {
    CommandFeature::goToSheet,        CommandFeature::typedPath,     CommandFeature::connectSheet,
    CommandFeature::batchRenameSheet, CommandFeature::compareSheet,  CommandFeature::saveWorkspaceSheet,
    CommandFeature::palette,          CommandFeature::duplicatesSheet, CommandFeature::transfersPanel,
    CommandFeature::shelf,            CommandFeature::mail,
};

QSet<CommandFeature> &installed()
{
    static QSet<CommandFeature> parts;
    return parts;
}

} // namespace

bool InstalledParts::has(CommandFeature part)
{
    return installed().contains(part);
}

void InstalledParts::install(CommandFeature part, bool isInstalled)
{
    // Installing a part twice or removing an absent one changes nothing.
    if (isInstalled)
        installed().insert(part);
    else
        installed().remove(part);
}

const CommandFeature *InstalledParts::begin()
{
    return std::begin(allParts);
}

const CommandFeature *InstalledParts::end()
{
    return std::end(allParts);
}
