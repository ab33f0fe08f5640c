// The guards around the assistant: what an AI plan may change, secrets reached through a
// harmless-looking link, the extractor's lower limit, and the question detector of the
// search field.
#include "diagnostics/ExtractCheckSupport.h"
#include "diagnostics/SelfTest.h"

#include "ai/AllowedFolders.h"
#include "ai/PrivacyFilter.h"
#include "browser/Insights.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

void makeLink(const QString &target, const QString &path)
{
    ::symlink(FileNames::toKernel(target).constData(), FileNames::toKernel(path).constData());
}

} // namespace

void runAIAllowlistChecks(const SelfTestContext &context)
{
    const QString home = realHomeFolder();
    // Takes a path relative to the real home folder. The paths are only judged, so neither file is
    // created there.
    auto allowed = [&home](const char *relative) { return isAllowedForAIChange(home + QLatin1Char('/') + QLatin1String(relative)); };
    selfTestCheck(allowed("Documents/x.txt") && !allowed(".config/autostart/x.desktop"),
                  QStringLiteral("AI plan: Documents stay allowed, the hidden folders of home do not"));

    // Inside the self-test root, which the rule allows, so only the link can make it refuse.
    const QString fixture = context.root + QStringLiteral("/ai-allowlist");
    QDir().mkpath(fixture);
    // As text, ".../system-link/hosts" lies inside the allowed fixture, but its parent leads to
    // /etc. A rule that compared the text alone would accept it.
    makeLink(QStringLiteral("/etc"), fixture + QStringLiteral("/system-link"));
    selfTestCheck(!isAllowedForAIChange(fixture + QStringLiteral("/system-link/hosts")),
                  QStringLiteral("AI allowlist rejects a symlinked parent"));

    QDir().mkpath(fixture + QStringLiteral("/.ssh"));
    QFile key(fixture + QStringLiteral("/.ssh/id_rsa"));
    if (key.open(QIODevice::WriteOnly))
        key.write("not a real key");
    // The key file is in place before the link to it is made, so "notes.txt" resolves to a real
    // file inside ".ssh". The link's own name gives no hint of that.
    key.close();
    makeLink(fixture + QStringLiteral("/.ssh/id_rsa"), fixture + QStringLiteral("/notes.txt"));
    selfTestCheck(isPrivateResolvingSymlinks(fixture + QStringLiteral("/notes.txt")), QStringLiteral("secret check follows symlinks"));

    QFile plain(fixture + QStringLiteral("/plain.txt"));
    if (plain.open(QIODevice::WriteOnly))
        plain.write("hello");
    // `QFile` buffers writes; closing puts the five bytes on disk before the extractor opens the
    // file by its path.
    plain.close();
    // With a limit of -1 the text of "hello" must come back one character long, which shows the
    // limit was raised to 1 and not taken as "no limit".
    const auto read = selfTestExtract(fixture + QStringLiteral("/plain.txt"), -1);
    // No result, or a result of another kind than text, gives a null pointer and ends in the
    // failure branch.
    if (const auto *text = read ? std::get_if<ContentExtractor::Text>(&*read) : nullptr)
        selfTestCheck(text->text.size() == 1, QStringLiteral("extractor clamps a negative character limit"));
    else
        selfTestFail(QStringLiteral("extractor handles a negative character limit"));

    // The two inputs hold the detector from both sides: a file name of six words must not count as
    // a question, and a plainly worded question must.
    selfTestCheck(!Insights::isQuestion(QStringLiteral("2026 Q3 financial report final v2")),
                  QStringLiteral("long filename is not routed to AI"));
    selfTestCheck(Insights::isQuestion(QStringLiteral("how much space is left?")), QStringLiteral("questions still reach AI"));
    removeTreeQuietly(fixture);
}
