#pragma once

#include "browser/PaneServices.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

// What the benchmarks of the window's parts start with: a widget application, offscreen
// unless QT_QPA_PLATFORM names a platform; the folder named on the command line; the number
// of runs (BENCH_RUNS, 5 by default); and the shared pane services with settings in a
// private folder, so a run never reads or writes the person's own.
class ViewBench
{
    struct Offscreen
    {
        Offscreen()
        {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    } m_offscreen; // before the application, which reads the platform
    QApplication m_app;

public:
    ViewBench(int &argc, char **argv)
        : m_app(argc, argv)
        , settings(dir.filePath(QStringLiteral("Velto.conf")))
    {
        if (argc >= 2)
            folder = QString::fromLocal8Bit(argv[1]);
        else
            std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        if (qEnvironmentVariableIntValue("BENCH_RUNS") > 0)
            runs = qEnvironmentVariableIntValue("BENCH_RUNS");
        services.settings = &settings;
    }

    // False (after printing the usage) when no folder was named.
    bool ok() const { return !folder.isEmpty(); }

    QString folder;
    int runs = 5;
    QTemporaryDir dir;
    Settings settings;
    BrowserServices services = BrowserServices::shared();
};
