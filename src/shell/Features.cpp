/*
 * Keeps one process-wide set of installed features, empty at first, so a feature counts as missing
 * until install() adds it. The table behind begin() and end() is separate and lists features
 * whether installed or not.
 */
#include "shell/Features.h"

#include <QSet>

namespace {

// A new enumerator has to be added here by hand, or loops over the table will skip it.
constexpr CommandFeature allFeatures[] = {
    CommandFeature::goToSheet,        CommandFeature::typedPath,     CommandFeature::connectSheet,
    CommandFeature::batchRenameSheet, CommandFeature::compareSheet,  CommandFeature::saveWorkspaceSheet,
    CommandFeature::palette,          CommandFeature::duplicatesSheet, CommandFeature::transfersPanel,
    CommandFeature::shelf,            CommandFeature::mail,
};

QSet<CommandFeature> &installed()
{
    static QSet<CommandFeature> features;
    return features;
}

} // namespace

bool Features::has(CommandFeature feature)
{
    return installed().contains(feature);
}

void Features::install(CommandFeature feature, bool isInstalled)
{
    if (isInstalled)
        installed().insert(feature);
    else
        installed().remove(feature);
}

const CommandFeature *Features::begin()
{
    return std::begin(allFeatures);
}

const CommandFeature *Features::end()
{
    return std::end(allFeatures);
}
