// Prints the raw value of every view mode that has a view of its own in this build, one a
// line, in the order of the view menu. The user-interface bench runs its probe in each.
#include "browser/BrowserState.h"
#include "window/BrowserContent.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BrowserState state(folder.path());
    for (const ViewMode mode : ViewModes::allCases) {
        const std::unique_ptr<QWidget> view(BrowserContent::makeView(mode, state));
        if (!BrowserContent::isStandIn(mode, view.get()))
            std::printf("%s\n", qPrintable(ViewModes::rawValue(mode)));
    }
    return 0;
}
