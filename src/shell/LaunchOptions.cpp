/*
 * Turns settings and command-line arguments into start-up values: what to open, which view state
 * to show and how to take a snapshot. Small parsers answer nothing for malformed text, and their
 * callers then use a default or leave the option unset. LaunchOptions::read() gathers the basic
 * options, while scenarioEntries() and snapshotScale() read further settings on their own.
 * handedOverPaths() works on the raw arguments instead of the settings.
 */
#include "shell/LaunchOptions.h"

#include "platform/FileManagerService.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The C locale makes the decimal sign a point whatever language the desktop has. White space
// anywhere refuses the text, so callers that tolerate it at the ends trim first.
std::optional<double> plainNumber(const QString &text)
{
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

// The plain numbers among the pieces of `text` split at `separator`, empty pieces dropped.
QList<double> numbersBetween(const QString &text, QChar separator)
{
    QList<double> numbers;
    for (const QString &piece : text.split(separator, Qt::SkipEmptyParts)) {
        // Pieces that are not numbers are dropped silently, so callers can only check the count:
        // "120,a" leaves one number, "120,a,80" leaves two.
        if (const std::optional<double> number = plainNumber(piece))
            numbers.append(*number);
    }
    return numbers;
}

} // namespace

std::optional<QPointF> LaunchOptions::parseClick(const QString &text)
{
    const QList<double> numbers = numbersBetween(text, QLatin1Char(','));
    // "120,80" gives the point (120, 80). "120, 80" gives none, because the space disqualifies the
    // second piece.
    if (numbers.size() != 2)
        return std::nullopt;
    return QPointF(numbers.at(0), numbers.at(1));
}

std::optional<QSizeF> LaunchOptions::parseSize(const QString &text)
{
    const QList<double> numbers = numbersBetween(text, QLatin1Char('x'));
    // Writing !(n > 0) instead of n <= 0 also turns away NaN, for which both comparisons are
    // false. "1280x800" passes, "0x800" does not.
    if (numbers.size() != 2 || !(numbers.at(0) > 0) || !(numbers.at(1) > 0) || numbers.at(0) > 100000
        || numbers.at(1) > 100000)
        return std::nullopt;
    return QSizeF(numbers.at(0), numbers.at(1));
}

QVariantMap LaunchOptions::scenarioEntries(const Settings &settings)
{
    enum class Type { text, count, flag };
    static const struct
    {
        const char *entry;
        const char *key;
        Type type;
    } options[] = {
        {"panel", "VeltoPanel", Type::text},       {"view", "VeltoView", Type::text},
        {"select", "VeltoSelect", Type::count},    {"ask", "VeltoAsk", Type::text},
        {"palette", "VeltoPalette", Type::flag},   {"question", "VeltoQuestion", Type::text},
        {"filter", "VeltoFilter", Type::text},     {"transfers", "VeltoTransfers", Type::flag},
        {"remote", "VeltoRemote", Type::text},     {"expand", "VeltoExpand", Type::count},
        {"columns", "VeltoColumns", Type::count},  {"sheet", "VeltoSheet", Type::text},
        {"window", "VeltoWindow", Type::text},     {"smart", "VeltoSmart", Type::text},
        {"storage", "VeltoStorage", Type::text},   {"mail", "VeltoMail", Type::text},
    };
    QVariantMap entries;
    for (const auto &option : options) {
        const QString key = QLatin1String(option.key);
        QVariant value;
        // Each Type has its case and there is no default, so a compiler can warn when a new one is
        // left out.
        switch (option.type) {
        case Type::text: value = settings.stringValue(key); break;
        case Type::count: value = settings.intValue(key, 0); break;
        case Type::flag: value = settings.boolValue(key, false); break;
        }
        entries.insert(QLatin1String(option.entry), value);
    }
    const std::optional<QString> remotePath = settings.string(QStringLiteral("VeltoRemotePath"));
    // The entry is inserted even when the setting is missing, then as an invalid QVariant, so a
    // reader can tell an unset path from an empty one.
    entries.insert(QStringLiteral("remotePath"), remotePath ? QVariant(*remotePath) : QVariant());
    return entries;
}

double LaunchOptions::snapshotScale(const Settings &settings)
{
    const std::optional<QString> raw = settings.string(QStringLiteral("VeltoSnapshotScale"));
    // Trimming comes first because plainNumber() refuses spaces: " 1.5 " gives 1.5, while "9" is
    // out of range and ends as 2.0.
    const std::optional<double> scale = raw ? plainNumber(raw->trimmed()) : std::nullopt;
    // A picture of NaN or a billion pixels a point is never wanted: the default stands.
    return scale && *scale >= 0.1 && *scale <= 8 ? *scale : 2.0;
}

LaunchOptions LaunchOptions::read(const Settings &settings)
{
    LaunchOptions options;
    options.folder = pathOption(settings, QStringLiteral("VeltoFolder"));
    options.play = pathOption(settings, QStringLiteral("VeltoPlay"));
    options.snapshot = settings.string(QStringLiteral("VeltoSnapshot"));
    // Without a snapshot the delay, dark and click settings are not read, and their fields keep
    // their initial values.
    if (!options.snapshot)
        return options;
    // An unreadable delay becomes 0; a missing one leaves the field as it was.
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
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "-VeltoView list a.txt" skips two arguments and keeps a.txt, while "--name" or a lone
        // "-" skips only itself. After "--", names that begin with a dash are kept as files.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            // "-Key value" takes the next argument along, as the settings read it.
            if (argument.size() >= 2 && argument.at(1) != QLatin1Char('-'))
                ++i;
            continue;
        }
        // An empty name would otherwise resolve to the working folder itself.
        if (argument.isEmpty())
            continue;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || remote.match(argument).hasMatch()) {
            paths += FileManagerService::localPaths({argument});
            continue;
        }
        // With the working folder "/tmp", "a.txt" resolves to "/tmp/a.txt"; an absolute path
        // ignores that folder.
        paths.append(standardizedPath(QDir(workingFolder).absoluteFilePath(argument)));
    }
    return paths;
}
