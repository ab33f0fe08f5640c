#include "app/PaneComposition.h"
#include "app/Startup.h"
#include "diagnostics/SelfTest.h"
#include "mail/MailStore.h"
#include "platform/CrashReport.h"
#include "platform/FileNames.h"
#include "widgets/FocusRing.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    CrashReport::install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(FileNames::fromKernel(argv[i])); // paths among them: exact bytes
    const bool selfTest = isSelfTestMode(arguments);
    // The self test never shows a window, so it needs no display.
    if (selfTest && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    prepareMailEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velto"));
    QApplication::setOrganizationName(QStringLiteral("Velto"));
    QApplication::setApplicationVersion(QStringLiteral(VELTO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velto"));
    // The shell decides when the process ends (see Scenes), not Qt.
    QApplication::setQuitOnLastWindowClosed(false);
    // Buttons, tabs and crumbs reached with Tab show it in the desktop's focus colour.
    QApplication::setStyle(new FocusRingStyle);
    applyLaunchDefaults(arguments);

    if (selfTest) {
        // The program's own services, as the windows get them (no window opens).
        PaneComposition::install({});
        PaneComposition::measureVolumes();
        QTimer::singleShot(0, &app, [batch = selfTestBatch(arguments)] {
            QCoreApplication::exit(runSelfTest(selfTestGroups(), batch));
        });
        return app.exec();
    }
    return runWindows(arguments);
}
