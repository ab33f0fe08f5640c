#pragma once

// The features of Velto that some commands open and that a build may not have yet: sheets,
// panels, the palette. The program's composition installs the features it has at start-up;
// every menu, toolbar entry, context menu and key that opens a feature asks here, so an entry
// whose feature is missing is disabled everywhere at once. Main thread.
enum class CommandFeature {
    goToSheet,
    typedPath,
    connectSheet,
    batchRenameSheet,
    compareSheet,
    saveWorkspaceSheet,
    palette,
    duplicatesSheet,
    transfersPanel,
    shelf,
    mail, // web mail: the Mail window, the panes' mail view, the sidebar's Mail section
};

namespace Features {

bool has(CommandFeature feature);
// The program's composition at start-up; a test installs the features it exercises and takes
// them away again.
void install(CommandFeature feature, bool installed = true);
// Every feature, in declaration order (for tables over all of them).
const CommandFeature *begin();
const CommandFeature *end();

} // namespace Features
