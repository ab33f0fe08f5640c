#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <span>

// The rule set of a batch rename: how each item of a batch gets its new name. A plain
// value, compared field by field; nothing of it is stored (every sheet starts from the
// defaults). It touches no file: the item's facts are handed in by the preview, which also
// judges whether the result can be used (RenamePreview.h). Any thread.
//
// What a rule changes is the base name (the name without its extension; a folder's whole
// name), in this order: find and replace, letter case, prefix and suffix, the running
// number, the date; then the extension. Bytes of a name that are not UTF-8 (the lone
// U+DC80…U+DCFF of FileNames) pass through every rule unchanged.
struct RenameRules
{
    enum class CaseMode { keep, lower, upper, title, sentence };
    enum class NumberPosition { before, after, replace };
    enum class DateSource { none, modified, created, today };
    enum class DateFormat { ymd, ymdCompact, ym };
    enum class DatePosition { before, after };
    enum class ExtMode { keep, lower, upper, change, remove };

    QString find;               // empty: no find and replace
    QString replace;            // with `regex`, $1, $2 … insert the capture groups
    bool regex = false;
    bool matchCase = false;     // off: plain text and patterns match ignoring case
    CaseMode caseMode = CaseMode::keep;
    QString prefix;
    QString suffix;
    DateSource dateSource = DateSource::none;
    DateFormat dateFormat = DateFormat::ymd;
    DatePosition datePosition = DatePosition::before;
    QString dateSeparator = QStringLiteral(" ");
    bool number = false;
    NumberPosition numberPosition = NumberPosition::after;
    qint64 start = 1;
    qint64 step = 1;
    qint64 padding = 2;         // least count of digits; the sign is not counted
    QString separator = QStringLiteral(" ");
    ExtMode extMode = ExtMode::keep;
    QString newExt;             // `change`: spaces and dots around it are dropped

    friend bool operator==(const RenameRules &, const RenameRules &) = default;

    // The new name, or why there is none: the only failure is a pattern that does not
    // compile (with `regex` on and `find` not empty).
    struct Result
    {
        QString name;
        std::optional<QString> error; // the engine's description of the bad pattern
    };

    // `name` is the item's current name; `isFolder` is true for a folder that is not a
    // package (its whole name is the base, and it never gets an extension); `index` is its
    // 0-based place in the batch; `date` is inserted when `dateSource` is not none (absent:
    // now). Compiles the pattern on every call: for a batch, prepare once (Prepared).
    Result apply(const QString &name, bool isFolder, qint64 index, const std::optional<QDateTime> &date) const;

    // The rules with the pattern compiled once, for applying to many names (below).
    class Prepared;

    // The label each choice shows in the sheet; the raw value is the case name.
    static QString label(CaseMode mode);
    static QString label(NumberPosition position);
    static QString label(DateSource source);
    static QString label(DateFormat format);
    static QString label(DatePosition position);
    static QString label(ExtMode mode);
    static QString rawValue(CaseMode mode);
    static QString rawValue(NumberPosition position);
    static QString rawValue(DateSource source);
    static QString rawValue(DateFormat format);
    static QString rawValue(DatePosition position);
    static QString rawValue(ExtMode mode);
    // "yyyy-MM-dd", "yyyyMMdd", "yyyy-MM".
    static QString pattern(DateFormat format);

    static constexpr CaseMode caseModes[] = {CaseMode::keep, CaseMode::lower, CaseMode::upper, CaseMode::title,
                                             CaseMode::sentence};
    static constexpr NumberPosition numberPositions[] = {NumberPosition::before, NumberPosition::after,
                                                         NumberPosition::replace};
    static constexpr DateSource dateSources[] = {DateSource::none, DateSource::modified, DateSource::created,
                                                 DateSource::today};
    static constexpr DateFormat dateFormats[] = {DateFormat::ymd, DateFormat::ymdCompact, DateFormat::ym};
    static constexpr DatePosition datePositions[] = {DatePosition::before, DatePosition::after};
    static constexpr ExtMode extModes[] = {ExtMode::keep, ExtMode::lower, ExtMode::upper, ExtMode::change,
                                           ExtMode::remove};
};

// The rules with the pattern compiled once, for applying to many names. Any thread.
class RenameRules::Prepared
{
public:
    explicit Prepared(const RenameRules &rules);
    // Why the pattern does not compile; none when it does (or none is used).
    const std::optional<QString> &patternError() const { return m_patternError; }
    Result apply(const QString &name, bool isFolder, qint64 index, const std::optional<QDateTime> &date) const;

private:
    QString transformBase(const QString &base) const;

    RenameRules m_rules;
    QRegularExpression m_pattern;
    bool m_usesPattern = false;
    std::optional<QString> m_patternError;
};

// The date as `format` writes it, in the system's time zone with fixed (POSIX) digits and
// names, whatever the user's locale.
QString renameDateString(const QDateTime &date, RenameRules::DateFormat format);

// The number text of the running number: "-" for a negative number, then zeros up to
// `padding` digits, then the digits (-5 with padding 3 gives "-005"; longer numbers are
// never cut).
QString renameNumberText(qint64 number, qint64 padding);

// The name split as the rules see it: the extension is the text after the last dot, none
// for a folder, a name without a dot, a name whose only dot leads it (".bashrc") or ends
// it ("notes."). `base` + "." + `extension` gives the name back when there is one.
struct BaseAndExtension
{
    QString base;
    QString extension;
};
BaseAndExtension splitName(const QString &name, bool isFolder);

// Every word starts with its capital and goes on in lower case; words are separated by
// white space ("my summer FILE" → "My Summer File").
QString titleCased(const QString &text);
// The first character in upper case, the rest in lower case ("hELLO wORLD" → "Hello world").
QString sentenceCased(const QString &text);
