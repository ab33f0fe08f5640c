#pragma once

// The parts of Velto that some commands open and that a build may not have yet: sheets,
// panels, the palette. The program's composition installs the parts it has at start-up;
// every menu, toolbar entry, context menu and key that opens a part asks here, so an entry
// whose part is missing is disabled everywhere at once. Main thread.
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

namespace InstalledParts {

bool has(CommandFeature part);
// The program's composition at start-up; a test installs the parts it exercises and takes
// them away again.
void install(CommandFeature part, bool installed = true);
// Every part, in declaration order (for tables over all of them).
const CommandFeature *begin();
const CommandFeature *end();

} // namespace InstalledParts
