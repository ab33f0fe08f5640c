/*
 * Turns settings and command-line arguments into the values a start works with.
 * LaunchOptions::read() collects the folder, the music to play and, when a snapshot is asked for,
 * its delay, appearance and click point; handedOverPaths() picks the files and folders out of an
 * argument list. Both treat "-Key value" as a setting, so such a value is not also opened as a
 * path.
 */
#include "app/LaunchOptions.h"

#include "platform/FileManagerService.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

namespace {

std::optional<double> plainNumber(const QString &text)
{
    // QLocale's number parsing ignores white space around a number, so it is refused here first.
    for (const QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QString> pathOption(const Settings &settings, const QString &key)
{
    const std::optional<QString> value = settings.string(key);
    if (!value)
        return std::nullopt;
    return Paths::expandingTilde(*value);
}

} // namespace

std::optional<QPointF> LaunchOptions::parseClick(const QString &text)
{
    // Pieces that are no number are dropped, and what remains must be exactly two: "10,20" gives
    // (10, 20), but "10, 20" gives nothing, because the space disqualifies the second piece.
    QList<double> numbers;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<double> number = plainNumber(piece))
            numbers.append(*number);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return QPointF(numbers.at(0), numbers.at(1));
}

LaunchOptions LaunchOptions::read(const Settings &settings)
{
    LaunchOptions options;
    options.folder = pathOption(settings, QStringLiteral("VeltoFolder"));
    options.play = pathOption(settings, QStringLiteral("VeltoPlay"));
    options.snapshot = settings.string(QStringLiteral("VeltoSnapshot"));
    // Without a snapshot the remaining settings are not read and their fields keep their initial
    // values.
    if (!options.snapshot)
        return options;
    // Spaces around the delay are accepted, unlike in a click. A value that is no number gives 0;
    // a missing one leaves the field as it was.
    if (const std::optional<QString> delay = settings.string(QStringLiteral("VeltoSnapshotDelay")))
        options.snapshotDelay = plainNumber(delay->trimmed()).value_or(0);
    options.dark = settings.boolValue(QStringLiteral("VeltoDark"), false);
    if (const std::optional<QString> click = settings.string(QStringLiteral("VeltoClick")))
        options.click = parseClick(*click);
    return options;
}

QStringList handedOverPaths(const QStringList &arguments, const QString &workingFolder)
{
    // "name:with:colons" is a legal file name, so only "file:" and "scheme://" count as URIs.
    static const QRegularExpression remote(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QStringList paths;
    bool optionsEnded = false;
    // Index 0 is the program's name. With "-VeltoFolder /a --x b -- -c", the first option takes
    // "/a" along, "--x" goes alone, and "b" and "-c" are left as paths.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            // "-Key value" takes the next argument along, as the settings read it.
            if (argument.size() >= 2 && argument.at(1) != QLatin1Char('-'))
                ++i;
            continue;
        }
        // An empty argument would otherwise resolve to the working folder itself and open it.
        if (argument.isEmpty())
            continue;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || remote.match(argument).hasMatch()) {
            paths += FileManagerService::localPaths({argument});
            continue;
        }
        // Relative names resolve against the folder passed in, which need not be this process's
        // current one; absolute names ignore it.
        paths.append(standardizedPath(QDir(workingFolder).absoluteFilePath(argument)));
    }
    return paths;
}
