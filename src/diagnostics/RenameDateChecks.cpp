/*
 * Checks that a batch rename writes a date into the new name, with one fixed moment in place of a
 * real file's date. Two rule sets are applied to sample names, and the results must equal names
 * built around a date text from the C library.
 */
#include "diagnostics/RenameDateChecks.h"

#include "diagnostics/SelfTest.h"

#include <QDateTime>

#include <ctime>

namespace {

// This is 22:13:20 in UTC, so two hours or more east of it the local date is already 2023-11-15.
constexpr qint64 fixedDateSeconds = 1'700'000'000;

// The fixed date as the C library writes it in the current time zone: worked out apart
// from the rename code, so a rename that writes the date in another zone fails.
QString expectedDateText()
{
    const std::time_t seconds = fixedDateSeconds;
    std::tm local{};
    // "2023-11-14" and its closing zero take 11 of the 16 bytes; strftime returns 0 when a text
    // does not fit.
    char text[16] = {};
    if (!::localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0)
        return {};
    return QString::fromLatin1(text);
}

bool appliedAs(const RenameRules &rules, const QString &name, const QString &expected)
{
    // Handed over in UTC on purpose: the rules have to convert it to local time themselves.
    const RenameRules::Result result =
        rules.apply(name, false, 0, QDateTime::fromSecsSinceEpoch(fixedDateSeconds, Qt::UTC));
    return !result.error && !expected.isEmpty() && result.name == expected;
}

} // namespace

RenameRules dateBeforeNameRules()
{
    RenameRules rules;
    rules.dateSource = RenameRules::DateSource::modified;
    rules.dateFormat = RenameRules::DateFormat::ymd;
    rules.datePosition = RenameRules::DatePosition::before;
    rules.dateSeparator = QStringLiteral("_");
    rules.number = false;
    rules.numberPosition = RenameRules::NumberPosition::after;
    return rules;
}

RenameRules dateWithReplaceNumberingRules()
{
    // On "scan.pdf" the number 1 + 0 × 1, padded to "01", replaces "scan", while date and prefix
    // stay: "2023-11-14 Receipt 01.pdf".
    RenameRules rules;
    rules.prefix = QStringLiteral("Receipt ");
    rules.dateSource = RenameRules::DateSource::modified;
    rules.dateFormat = RenameRules::DateFormat::ymd;
    rules.datePosition = RenameRules::DatePosition::before;
    rules.dateSeparator = QStringLiteral(" ");
    rules.number = true;
    rules.numberPosition = RenameRules::NumberPosition::replace;
    rules.start = 1;
    rules.step = 1;
    rules.padding = 2;
    return rules;
}

void checkRenameDateInsertion(const RenameRules &beforeName, const RenameRules &replaceNumbering)
{
    const QString date = expectedDateText();
    selfTestCheck(appliedAs(beforeName, QStringLiteral("receipt.pdf"), date + QStringLiteral("_receipt.pdf")),
                  QStringLiteral("rename: date insertion before name"));
    selfTestCheck(appliedAs(replaceNumbering, QStringLiteral("scan.pdf"), date + QStringLiteral(" Receipt 01.pdf")),
                  QStringLiteral("rename: date insertion preserved with replace numbering"));
}

void runRenameDateChecks(const SelfTestContext &)
{
    checkRenameDateInsertion(dateBeforeNameRules(), dateWithReplaceNumberingRules());
}
