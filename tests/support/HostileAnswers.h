#pragma once

#include <QList>
#include <QString>

// Answers a model or a server could send to freeze a view that lays text out whole: the
// shapes that stalled the window for seconds. Shared by the tests and bench/.
struct HostileAnswer
{
    const char *name;
    QString text;
};

inline QList<HostileAnswer> hostileAnswers()
{
    QString table = QStringLiteral("| name | size | kind |\n|---|---|---|\n");
    table += QStringLiteral("| a.txt | 1 KB | text |\n").repeated(100000);
    return {
        {"nested list 100,000 deep", QStringLiteral("- ").repeated(100000) + QStringLiteral("x")},
        {"5 MB without a space", QString(5 << 20, u'a')},
        {"quotes 100,000 deep", QStringLiteral("> ").repeated(100000) + QStringLiteral("x")},
        {"table of 100,000 rows", table},
    };
}
