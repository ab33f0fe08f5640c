/*
 * Builds a new file name from an old one according to a set of rules, and supplies the texts for
 * the rule choices. A name is split into base and extension; the base goes through find and
 * replace and then the case change, after which prefix and suffix, number, date and extension are
 * added in that order. The search pattern is compiled once when the rules are prepared, and an
 * invalid one makes every later call return the name unchanged with the error. Names with bytes
 * that aren't UTF-8 are converted before this work and converted back at the end.
 */
#include "organize/RenameRules.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

// Bytes of a name that are not UTF-8 are lone code units U+DC80…U+DCFF (FileNames). Qt's
// upper-casing turns them into U+FFFD and its regular expressions refuse a text holding
// them, so while the rules work they stand in as the private-use characters U+100080…
// U+1000FF, which no rule changes, and go back afterwards.
constexpr char32_t byteStandIn = 0x100000;

bool isStandIn(char32_t c)
{
    return c >= byteStandIn + 0x80 && c <= byteStandIn + 0xFF;
}

bool holdsStandIns(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()
            && isStandIn(QChar::surrogateToUcs4(text.at(i), text.at(i + 1))))
            return true;
    }
    return false;
}

bool isEscapedByte(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    // A low surrogate after a high one is half of a real character, not a byte. U+1F480, for
    // instance, is stored as D83D DC80, and its second half must not be mistaken for the byte 80.
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

QString withStandIns(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapedByte(text, i)) {
            // The byte E9 is held as the unit DCE9 and becomes U+1000E9, stored as the pair DBC0
            // DCE9. Each such byte therefore lengthens the text by one unit.
            const char32_t standIn = byteStandIn + (text.at(i).unicode() - 0xDC00);
            out.append(QChar::highSurrogate(standIn));
            out.append(QChar::lowSurrogate(standIn));
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

QString withoutStandIns(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            if (isStandIn(c)) {
                // Reverses the step in withStandIns(): U+1000E9 becomes the single unit DCE9
                // again. The extra increment skips the second half of the pair.
                out.append(QChar(char16_t(0xDC00 + (c - byteStandIn))));
                ++i;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

bool hasEscapedBytes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapedByte(text, i))
            return true;
    }
    return false;
}

// The code point starting at `i` and its length in code units.
std::pair<char32_t, int> codePointAt(const QString &text, qsizetype i)
{
    if (i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(text.at(i), text.at(i + 1)), 2};
    return {text.at(i).unicode(), 1};
}

// The replacement template as the rename sheet explains it: $n inserts group n (as many
// digits as name a group; "$" without a digit is itself), a backslash takes the next
// character as it is.
QString expandTemplate(const QString &replacement, const QRegularExpressionMatch &match, int groups)
{
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        // A backslash at the very end has nothing to protect and is kept as a plain character.
        // Elsewhere "\$1" yields the literal text "$1".
        if (c == QLatin1Char('\\') && i + 1 < replacement.size()) {
            out.append(replacement.at(++i));
            continue;
        }
        // Only ASCII digits count here; isDigit() alone would accept digits of other scripts, for
        // which subtracting '0' gives no usable number.
        if (c == QLatin1Char('$') && i + 1 < replacement.size() && replacement.at(i + 1).isDigit()
            && replacement.at(i + 1).unicode() < 0x80) {
            int group = replacement.at(i + 1).unicode() - '0';
            qsizetype j = i + 2;
            while (j < replacement.size() && replacement.at(j).unicode() >= '0' && replacement.at(j).unicode() <= '9') {
                // Further digits are taken only while the number still names a group. With 3
                // groups "$12" means group 1 followed by a literal "2"; with 12 groups it means
                // group 12.
                const int longer = group * 10 + (replacement.at(j).unicode() - '0');
                if (longer > groups)
                    break;
                group = longer;
                ++j;
            }
            // A number above the group count, such as "$5" with 3 groups, inserts nothing. "$0"
            // inserts the whole match.
            if (group <= groups)
                out.append(match.captured(group));
            // The loop's own increment then moves on to the first character that wasn't used.
            i = j - 1;
            continue;
        }
        out.append(c);
    }
    return out;
}

// Start 10, step 5 and index 3 give 25. A result that doesn't fit stops at the smallest or largest
// 64-bit value instead of wrapping round.
qint64 runningNumber(qint64 start, qint64 index, qint64 step)
{
    qint64 offset = 0;
    qint64 n = 0;
    // Different signs of step and index mean the offset is negative, so the overflow was
    // downwards. The sum can overflow only in the direction of the offset, so the same test covers
    // both operations.
    if (__builtin_mul_overflow(index, step, &offset) || __builtin_add_overflow(start, offset, &n))
        return (step < 0) != (index < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return n;
}

// Lets people type the extension with or without its dot: ".jpg " becomes "jpg". Dots inside stay,
// as in "tar.gz", and text of nothing but dots and blanks becomes empty.
QString trimmedExtension(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    const auto drop = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (begin < end && drop(text.at(begin)))
        ++begin;
    while (end > begin && drop(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

BaseAndExtension splitName(const QString &name, bool isFolder)
{
    // A dot in a folder name starts no extension, so "v1.2" stays whole.
    if (isFolder)
        return {name, {}};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden file, not an extension, so ".bashrc" is all base, and so is a
    // name that ends in a dot. "archive.tar.gz" splits into "archive.tar" and "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {name, {}};
    return {name.left(dot), name.mid(dot + 1)};
}

QString titleCased(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        // Walks by code point, so that letters stored as surrogate pairs change case as a whole.
        const auto [c, length] = codePointAt(text, i);
        const QString one = text.mid(i, length);
        if (QChar::isSpace(c)) {
            out.append(one);
            wordStart = true;
        } else {
            // Only white space starts a new word: "o'NEIL-smith" becomes "O'neil-smith". A word
            // that opens with a bracket gets no capital, because the bracket uses up the word
            // start.
            out.append(wordStart ? one.toUpper() : one.toLower());
            wordStart = false;
        }
        i += length;
    }
    return out;
}

QString sentenceCased(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The first character may be two code units long. Only this one is raised, so "2nd DRAFT"
    // becomes "2nd draft".
    const int first = codePointAt(text, 0).second;
    return text.left(first).toUpper() + text.mid(first).toLower();
}

QString renameDateString(const QDateTime &date, RenameRules::DateFormat format)
{
    // The C locale keeps the digits the same whatever the user's language settings. The date is
    // converted to local time first, so the day is the one on the user's calendar.
    return QLocale::c().toString(date.toLocalTime(), RenameRules::pattern(format));
}

QString renameNumberText(qint64 number, qint64 padding)
{
    // Negating the smallest 64-bit number would overflow as a signed value; the unsigned
    // subtraction gives its magnitude correctly.
    const quint64 magnitude = number < 0 ? quint64(0) - quint64(number) : quint64(number);
    const QString digits = QString::number(magnitude);
    QString text;
    // The sign isn't counted in the padding: -7 with padding 3 gives "-007".
    if (number < 0)
        text.append(QLatin1Char('-'));
    // No name holds more than 255 bytes: zeros beyond that only make a refused name longer.
    const qint64 zeros = std::min<qint64>(padding, 256) - digits.size();
    if (zeros > 0)
        text.append(QString(qsizetype(zeros), QLatin1Char('0')));
    return text + digits;
}

RenameRules::Result RenameRules::apply(const QString &name, bool isFolder, qint64 index,
                                       const std::optional<QDateTime> &date) const
{
    // Prepares the rules afresh on each call. For a whole batch, one Prepared object saves
    // compiling the pattern again for each name.
    return Prepared(*this).apply(name, isFolder, index, date);
}

RenameRules::Prepared::Prepared(const RenameRules &rules)
    : m_rules(rules)
{
    // An empty search text never reaches the pattern code, since an empty pattern would match at
    // every position.
    m_usesPattern = m_rules.regex && !m_rules.find.isEmpty();
    if (!m_usesPattern)
        return;
    // Makes classes such as \w and \d cover letters and digits beyond ASCII.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!m_rules.matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_pattern = QRegularExpression(withStandIns(m_rules.find), options);
    // The error is kept here and handed out by apply(), so no matching is tried with a broken
    // pattern.
    if (!m_pattern.isValid())
        m_patternError = m_pattern.errorString();
    else
        m_pattern.optimize();
}

QString RenameRules::Prepared::transformBase(const QString &base) const
{
    QString result = base;
    if (!m_rules.find.isEmpty()) {
        if (m_usesPattern) {
            // The result is stitched together by hand because the replacement has its own template
            // syntax, which expandTemplate() resolves for each match.
            const int groups = m_pattern.captureCount();
            QString replaced;
            qsizetype last = 0;
            QRegularExpressionMatchIterator it = m_pattern.globalMatch(result);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                // Everything before `last` has already been copied or replaced. This adds the
                // untouched text between the previous match and this one. With the pattern "(\d+)"
                // and the replacement "n$1", "IMG_12" becomes "IMG_n12".
                replaced.append(QStringView(result).mid(last, match.capturedStart() - last));
                replaced.append(expandTemplate(m_rules.replace, match, groups));
                last = match.capturedEnd();
            }
            replaced.append(QStringView(result).mid(last));
            result = replaced;
        } else {
            // A plain search is literal: "$" and the backslash have no special meaning in either
            // text.
            result.replace(m_rules.find, m_rules.replace, m_rules.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        }
    }
    // Runs after the replacement, so inserted text changes case too. Prefix and suffix are added
    // later, in apply(), and keep the case they were typed in.
    switch (m_rules.caseMode) {
    case CaseMode::keep: break;
    case CaseMode::lower: result = result.toLower(); break;
    case CaseMode::upper: result = result.toUpper(); break;
    case CaseMode::title: result = titleCased(result); break;
    case CaseMode::sentence: result = sentenceCased(result); break;
    }
    return result;
}

RenameRules::Result RenameRules::Prepared::apply(const QString &name, bool isFolder, qint64 index,
                                                 const std::optional<QDateTime> &date) const
{
    if (m_patternError)
        return {name, m_patternError};
    const RenameRules &r = m_rules;
    // Stand-ins for the bytes that are not UTF-8; a name that already holds such private
    // characters could not tell them apart afterwards and keeps its name.
    const bool escaped = hasEscapedBytes(name);
    // Only names that need the conversion are checked. The texts of the rules count as well,
    // because a private character coming from a prefix would be turned into a byte at the end.
    if (escaped
        && (holdsStandIns(name) || holdsStandIns(r.replace) || holdsStandIns(r.prefix) || holdsStandIns(r.suffix)
            || holdsStandIns(r.separator) || holdsStandIns(r.dateSeparator) || holdsStandIns(r.newExt)))
        return {name, std::nullopt};
    // A name without such bytes skips both conversions, so private characters in it pass through
    // unchanged.
    const QString working = escaped ? withStandIns(name) : name;

    const BaseAndExtension split = splitName(working, isFolder);
    const QString base = transformBase(split.base);
    // With prefix "a-", number 001 after "_", a date before with a blank, and a lower-case
    // extension, "IMG.JPG" grows from "a-IMG" to "a-IMG_001", then "2026-12-03 a-IMG_001", and
    // ends as "2026-12-03 a-IMG_001.jpg".
    QString result = r.prefix + base + r.suffix;

    if (r.number) {
        const QString number = renameNumberText(runningNumber(r.start, index, r.step), r.padding);
        switch (r.numberPosition) {
        case NumberPosition::before: result = number + r.separator + result; break;
        case NumberPosition::after: result = result + r.separator + number; break;
        // The number takes the place of the base only; prefix and suffix stay, and the separator
        // isn't used.
        case NumberPosition::replace: result = r.prefix + number + r.suffix; break;
        }
    }

    if (r.dateSource != DateSource::none) {
        // The date is added after the number, so it ends up outside it when both go on the same
        // side.
        const QString text = renameDateString(date.value_or(QDateTime::currentDateTime()), r.dateFormat);
        result = r.datePosition == DatePosition::before ? text + r.dateSeparator + result : result + r.dateSeparator + text;
    }

    // Folders have no extension to keep, and none is added to them even in change mode.
    if (!isFolder) {
        QString extension;
        switch (r.extMode) {
        case ExtMode::keep: extension = split.extension; break;
        case ExtMode::lower: extension = split.extension.toLower(); break;
        case ExtMode::upper: extension = split.extension.toUpper(); break;
        // This also gives an extension to a file that had none.
        case ExtMode::change: extension = trimmedExtension(r.newExt); break;
        case ExtMode::remove: break;
        }
        // An empty extension adds no dot, so removing it or changing it to nothing leaves the bare
        // name.
        if (!extension.isEmpty())
            result += QLatin1Char('.') + extension;
    }
    return {escaped ? withoutStandIns(result) : result, std::nullopt};
}

// Text shown to people. The switch has no default, so compilers that check enumerations can warn
// when a new value lacks a case; the empty return serves values outside the enumeration.
QString RenameRules::label(CaseMode mode)
{
    switch (mode) {
    case CaseMode::keep: return QStringLiteral("Keep");
    case CaseMode::lower: return QStringLiteral("lowercase");
    case CaseMode::upper: return QStringLiteral("UPPERCASE");
    case CaseMode::title: return QStringLiteral("Title Case");
    case CaseMode::sentence: return QStringLiteral("Sentence case");
    }
    return {};
}

QString RenameRules::label(NumberPosition position)
{
    switch (position) {
    case NumberPosition::before: return QStringLiteral("Before name");
    case NumberPosition::after: return QStringLiteral("After name");
    case NumberPosition::replace: return QStringLiteral("Replace name");
    }
    return {};
}

QString RenameRules::label(DateSource source)
{
    switch (source) {
    case DateSource::none: return QStringLiteral("Don't add");
    case DateSource::modified: return QStringLiteral("Date modified");
    case DateSource::created: return QStringLiteral("Date created");
    case DateSource::today: return QStringLiteral("Today's date");
    }
    return {};
}

// Fixed example dates, not today's.
QString RenameRules::label(DateFormat format)
{
    switch (format) {
    case DateFormat::ymd: return QStringLiteral("2026-12-03");
    case DateFormat::ymdCompact: return QStringLiteral("20261203");
    case DateFormat::ym: return QStringLiteral("2026-12");
    }
    return {};
}

QString RenameRules::label(DatePosition position)
{
    // With only two positions, anything that isn't "before" is treated as "after".
    return position == DatePosition::before ? QStringLiteral("Before name") : QStringLiteral("After name");
}

QString RenameRules::label(ExtMode mode)
{
    switch (mode) {
    case ExtMode::keep: return QStringLiteral("Keep");
    case ExtMode::lower: return QStringLiteral("lowercase");
    case ExtMode::upper: return QStringLiteral("UPPERCASE");
    case ExtMode::change: return QStringLiteral("Change to");
    case ExtMode::remove: return QStringLiteral("Remove");
    }
    return {};
}

// Plain identifiers spelled like the enumerators, separate from the labels, so wording shown to
// people can change without affecting them.
QString RenameRules::rawValue(CaseMode mode)
{
    switch (mode) {
    case CaseMode::keep: return QStringLiteral("keep");
    case CaseMode::lower: return QStringLiteral("lower");
    case CaseMode::upper: return QStringLiteral("upper");
    case CaseMode::title: return QStringLiteral("title");
    case CaseMode::sentence: return QStringLiteral("sentence");
    }
    return {};
}

QString RenameRules::rawValue(NumberPosition position)
{
    switch (position) {
    case NumberPosition::before: return QStringLiteral("before");
    case NumberPosition::after: return QStringLiteral("after");
    case NumberPosition::replace: return QStringLiteral("replace");
    }
    return {};
}

QString RenameRules::rawValue(DateSource source)
{
    switch (source) {
    case DateSource::none: return QStringLiteral("none");
    case DateSource::modified: return QStringLiteral("modified");
    case DateSource::created: return QStringLiteral("created");
    case DateSource::today: return QStringLiteral("today");
    }
    return {};
}

QString RenameRules::rawValue(DateFormat format)
{
    switch (format) {
    case DateFormat::ymd: return QStringLiteral("ymd");
    case DateFormat::ymdCompact: return QStringLiteral("ymdCompact");
    case DateFormat::ym: return QStringLiteral("ym");
    }
    return {};
}

QString RenameRules::rawValue(DatePosition position)
{
    return position == DatePosition::before ? QStringLiteral("before") : QStringLiteral("after");
}

QString RenameRules::rawValue(ExtMode mode)
{
    switch (mode) {
    case ExtMode::keep: return QStringLiteral("keep");
    case ExtMode::lower: return QStringLiteral("lower");
    case ExtMode::upper: return QStringLiteral("upper");
    case ExtMode::change: return QStringLiteral("change");
    case ExtMode::remove: return QStringLiteral("remove");
    }
    return {};
}

// The patterns for renameDateString(). Letter case matters in Qt's date formats: "MM" is the
// month, while "mm" would be minutes. None of them holds a "/", which a file name can't contain.
QString RenameRules::pattern(DateFormat format)
{
    switch (format) {
    case DateFormat::ymd: return QStringLiteral("yyyy-MM-dd");
    case DateFormat::ymdCompact: return QStringLiteral("yyyyMMdd");
    case DateFormat::ym: return QStringLiteral("yyyy-MM");
    }
    return {};
}
