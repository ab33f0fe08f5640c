#include "app/LaunchOptions.h"

#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QLocale>

namespace {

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

} // namespace

std::optional<QPointF> LaunchOptions::parseClick(const QString &text)
{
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
    if (!options.snapshot)
        return options;
    if (const std::optional<QString> delay = settings.string(QStringLiteral("VeltoSnapshotDelay")))
        options.snapshotDelay = plainNumber(delay->trimmed()).value_or(0);
    options.dark = settings.boolValue(QStringLiteral("VeltoDark"), false);
    if (const std::optional<QString> click = settings.string(QStringLiteral("VeltoClick")))
        options.click = parseClick(*click);
    return options;
}
