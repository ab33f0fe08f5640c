/*
 * Turns dates, counts and byte sizes into the texts people read, and moments into ISO 8601 text
 * and back. Counts, the decimal point of sizes and the one-argument formatDate follow
 * userLocale(); the longer formatDate uses only the moment, zone and locale it is given. The ISO
 * formatter works in UTC and ignores the locale. Nothing is kept between calls beyond constant
 * objects built on first use.
 */
#include "core/Formatters.h"

#include <QRegularExpression>

QLocale userLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString formatCount(qint64 count)
{
    return userLocale().toString(count);
}

QString formatCounted(qint64 count, const QString &singular, const QString &plural)
{
    return formatCount(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

namespace {

// Qt has long and short date forms; the medium one is the long one without the weekday and
// with abbreviated month names ("Nov 17, 2026", "17. Nov. 2026").
QString mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // In a pattern such as "dddd, MMMM d, yyyy" this takes out "dddd, ", and the replacement below
    // leaves "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return format.trimmed();
}

} // namespace

QString formatDate(const std::optional<QDateTime> &date, const QDateTime &now, const QTimeZone &zone,
                   const QLocale &locale)
{
    if (!date || !date->isValid())
        return QStringLiteral("--");
    const QDateTime local = date->toTimeZone(zone);
    // Both moments become dates in the same zone first, so the difference counts calendar days:
    // 23:59 seen at 00:01 is -1, "Yesterday", though only two minutes old.
    const qint64 days = now.toTimeZone(zone).date().daysTo(local.date());
    const bool english = locale.language() == QLocale::English;
    QString day;
    if (english && days == 0)
        day = QStringLiteral("Today");
    else if (english && days == -1)
        day = QStringLiteral("Yesterday");
    else if (english && days == 1)
        day = QStringLiteral("Tomorrow");
    else
        day = locale.toString(local.date(), mediumDateFormat(locale));
    const QString time = locale.toString(local.time(), locale.timeFormat(QLocale::ShortFormat));
    return day + (english ? QStringLiteral(" at ") : QStringLiteral(", ")) + time;
}

QString formatDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return QStringLiteral("--");
    return formatDate(date, QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), userLocale());
}

QString ByteCountFormatter::string(qint64 byteCount) const
{
    if (byteCount == 0)
        return allowsNonnumericFormatting ? QStringLiteral("Zero KB") : QStringLiteral("0 bytes");
    const QString sign = byteCount < 0 ? QStringLiteral("-") : QString();
    // Negated as unsigned because the lowest qint64 has no positive counterpart; it becomes 2^63.
    const quint64 magnitude = byteCount < 0 ? quint64(0) - quint64(byteCount) : quint64(byteCount);
    if (magnitude == 1)
        return sign + QStringLiteral("1 byte");
    if (magnitude < 1000)
        return sign + QString::number(magnitude) + QStringLiteral(" bytes");

    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    unsigned __int128 divisor = 1000;
    for (int unit = 0; unit < 6; ++unit, divisor *= 1000) {
        unsigned __int128 scale = 1;
        for (int i = 0; i < decimals[unit]; ++i)
            scale *= 10;
        // Counts in steps of the last decimal shown; half a divisor added first rounds half up.
        // 1,550,000 bytes gives 1550 at KB and moves on; at MB, (15,500,000 + 500,000) / 1,000,000
        // is 16, so "1.6 MB". The 128-bit type keeps the product from overflowing.
        const unsigned __int128 scaled = (magnitude * scale + divisor / 2) / divisor;
        if (scaled >= 1000 * scale && unit < 5)
            continue; // 999,999 bytes is "1 MB", not "1000 KB"
        QString text = QString::number(quint64(scaled / scale));
        quint64 fraction = quint64(scaled % scale);
        int digits = decimals[unit];
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        // Padding restores zeros the number has lost: 1,050,000,000 bytes scales to 105, fraction
        // 5 with two digits, so "1.05 GB".
        if (digits > 0)
            text += userLocale().decimalPoint() + QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
        return sign + text + QLatin1Char(' ') + QLatin1String(units[unit]);
    }
    // Not reached: the EB pass has no next unit to move on to and returns.
    return {};
}

const ByteCountFormatter &byteFormatter()
{
    static const ByteCountFormatter formatter = [] {
        ByteCountFormatter f;
        f.allowsNonnumericFormatting = false;
        return f;
    }();
    return formatter;
}

QString ISO8601Formatter::string(const QDateTime &date) const
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

std::optional<QDateTime> ISO8601Formatter::date(const QString &text) const
{
    // Qt reads a text without a zone as local time, which would make the result depend on the
    // machine, so "2026-11-19T09:30:00" is refused.
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    if (!zoned.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

const ISO8601Formatter &isoFormatter()
{
    static const ISO8601Formatter formatter;
    return formatter;
}
