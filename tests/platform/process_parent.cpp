// A stand-in for Velto in tst_processrunner: runs its arguments as one child through
// runProcess, with no time-out, and waits. The test kills this process and looks at the child.
#include "platform/ProcessRunner.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    ProcessRequest request;
    request.program = arguments.first();
    request.arguments = arguments.mid(1);
    request.timeoutMs = -1;
    return runProcess(request).ok() ? 0 : 1;
}
