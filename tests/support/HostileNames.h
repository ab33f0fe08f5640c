#pragma once

#include "platform/FileNames.h"

#include <QStringList>

// File names that a shell, an option parser or an escape reader would take for something
// else; each must reach a server and come back byte for byte. Backslashes come alone, doubled,
// before a letter ("\n" as two characters) and last, so a tool that reads escapes meets a twin
// of the name it was given.
inline const QStringList &hostileNames()
{
    static const QStringList names = {QStringLiteral("it's \"q\".txt"),
                                      QStringLiteral("two\nlines"),
                                      QStringLiteral("-rf"),
                                      QStringLiteral("--"),
                                      QStringLiteral("$(touch CANARY)"),
                                      QStringLiteral("*"),
                                      QStringLiteral("  spaces  "),
                                      QStringLiteral("tab\there"),
                                      QStringLiteral("a\\b"),
                                      QStringLiteral("a\\\\b"),
                                      QStringLiteral("back\\nslash"),
                                      QStringLiteral("trailing\\"),
                                      QStringLiteral("\\"),
                                      FileNames::fromKernel("caf\xe9.txt"),
                                      QStringLiteral(".hidden"),
                                      QStringLiteral("..dots")};
    return names;
}
