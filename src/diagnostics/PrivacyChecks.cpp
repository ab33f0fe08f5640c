// The privacy filter marks secrets by path, also through symbolic links, and leaves plain
// files alone (the paths need not exist); a plain file's text can be read.
#include "diagnostics/ExtractCheckSupport.h"
#include "diagnostics/SelfTest.h"

#include "ai/PrivacyFilter.h"
#include "platform/Paths.h"

void runPrivacyChecks(const SelfTestContext &context)
{
    selfTestCheck(isPrivateResolvingSymlinks(context.home + QStringLiteral("/.ssh/id_ed25519")), QStringLiteral("ssh key is sensitive"));
    selfTestCheck(isPrivateResolvingSymlinks(context.root + QStringLiteral("/.env.local")), QStringLiteral(".env file is sensitive"));
    // The opposite case: without it, a filter that refuses every path would pass the two checks
    // above.
    selfTestCheck(!isPrivateResolvingSymlinks(context.root + QStringLiteral("/a.txt")), QStringLiteral("plain text is readable"));
    const auto read = selfTestExtract(context.root + QStringLiteral("/a.txt"), 1000);
    // The result may be missing or hold something other than text. Both give a null pointer, so
    // the check fails instead of reading a value that isn't there.
    const auto *text = read ? std::get_if<ContentExtractor::Text>(&*read) : nullptr;
    selfTestCheck(text && text->text.contains(QLatin1String("invoice 42")), QStringLiteral("text extraction"));
}

// Secret stores named by where they live on Linux.
void runPrivacyRefusalChecks(const SelfTestContext &)
{
    // The paths here are fixed and don't come from the context, so the refusal has to follow from
    // the path itself and not from the home folder of the run.
    selfTestCheck(isPrivateResolvingSymlinks(QStringLiteral("/home/test/.1password/agent.toml")),
                  QStringLiteral("privacy: 1Password config refused"));
    selfTestCheck(isPrivateResolvingSymlinks(QStringLiteral("/home/test/.mozilla/firefox/default-release/cookies.sqlite")),
                  QStringLiteral("privacy: Firefox cookies refused"));
    // Here ".env" ends the name, while in ".env.local" it begins it, so matching the beginning
    // alone is not enough.
    selfTestCheck(isPrivateResolvingSymlinks(QStringLiteral("/tmp/prod.env")), QStringLiteral("privacy: .env suffix refused"));
}

void runPrivacyRegressionChecks(const SelfTestContext &context)
{
    // The folder itself, with no slash or file name after it: a rule that looks for "/.aws/"
    // inside a path would miss it.
    selfTestCheck(isPrivateResolvingSymlinks(context.home + QStringLiteral("/.aws")), QStringLiteral("v1.2.5 privacy: bare ~/.aws dir refused"));
    selfTestCheck(isPrivateResolvingSymlinks(Paths::quarnDataFolder() + QStringLiteral("/config.json")),
                  QStringLiteral("v1.2.5 privacy: legacy Quarn config refused"));
    selfTestCheck(!isPrivateResolvingSymlinks(context.root + QStringLiteral("/notes.txt")),
                  QStringLiteral("v1.2.5 privacy: normal file allowed"));
}
