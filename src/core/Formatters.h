#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The texts the whole program writes for dates and byte counts. One definition each: every
// date column, size text and dated tool result goes through these.

// The user's locale for texts and name comparison. The POSIX "C" locale names no language,
// so it reads as American English (month names, "Today at 3:05 PM", numbers compared by value).
QLocale userLocale();

// A count as the person reads it, grouped in the user's locale: "100,000".
QString formatCount(qint64 count);
// A count with its noun, the noun agreeing with it: "0 items", "1 item", "1,000 items".
QString formatCounted(qint64 count, const QString &singular, const QString &plural);

// "--" for no date; otherwise the medium date and the short time in the local time zone,
// with today, yesterday and tomorrow named: "Today at 3:05 PM", "Nov 17, 2026 at 9:41 AM".
QString formatDate(const std::optional<QDateTime> &date);
// The same with the moment, zone and locale given (tests and fixed clocks).
QString formatDate(const std::optional<QDateTime> &date, const QDateTime &now, const QTimeZone &zone,
                   const QLocale &locale);

// Byte counts in decimal units (1 KB = 1000 bytes), the way file sizes are written:
// "0 bytes", "1 byte", "999 bytes", "1 KB", "999 KB", "1 MB", "1.5 MB", "1.23 GB", "2 TB".
// Whole kilobytes, one decimal for megabytes, two from gigabytes up, trailing zeros dropped,
// rounded half up; a value that rounds to 1000 of a unit is written in the next one.
class ByteCountFormatter
{
public:
    // On, zero is written "Zero KB" (the Size column); off, "0 bytes".
    bool allowsNonnumericFormatting = true;

    QString string(qint64 byteCount) const;
};

// The shared formatter, with words for zero switched off: every size and free-space text.
const ByteCountFormatter &byteFormatter();

// ISO 8601 in UTC to the second, the form tools and logs exchange: "2026-11-19T09:30:00Z".
class ISO8601Formatter
{
public:
    QString string(const QDateTime &date) const;
    // Reads that form, also with fractional seconds or a "+05:30" style offset; nothing for
    // any other text.
    std::optional<QDateTime> date(const QString &text) const;
};

const ISO8601Formatter &isoFormatter();
