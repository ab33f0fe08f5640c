/*
 * Derives a tab's two lines of text from what its pane shows, testing mail account, remote model,
 * result list and folder in that order. Title and subtitle use the same order, so both lines
 * describe the same thing; a new kind of place needs its test at the same position in each.
 */
#include "browser/WindowTitles.h"

#include "browser/BrowserState.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

namespace {

// Built on first use, so it is ready whenever the setter runs; it holds an empty function until
// then.
MailAccountNames &mailAccountNames()
{
    static MailAccountNames names;
    return names;
}

} // namespace

void setMailAccountNames(MailAccountNames names)
{
    mailAccountNames() = std::move(names);
}

QString browserTitle(const BrowserState &state)
{
    if (const std::optional<QUuid> &account = state.mailAccount()) {
        const MailAccountNames &names = mailAccountNames();
        // No installed function and an unknown account both come out as nullopt, and so as "Mail".
        return (names ? names(*account) : std::nullopt).value_or(QStringLiteral("Mail"));
    }
    if (const std::shared_ptr<RemoteModel> &remote = state.remote()) {
        const QString host = remote->host();
        return FileNames::shown(host.startsWith(QLatin1String("ssh://")) ? host.mid(6) : host);
    }
    const Location &location = state.location();
    if (location.isResults())
        return FileNames::shown(location.title());
    // Drawn in the tab, the title bar and the panels: a name's hidden characters show.
    return FileNames::shown(locationDisplayName(location.folderPath()));
}

QString browserSubtitle(const BrowserState &state)
{
    if (state.mailAccount())
        return QStringLiteral("Mail");
    if (const std::shared_ptr<RemoteModel> &remote = state.remote())
        return FileNames::shown(remote->path());
    const Location &location = state.location();
    if (location.isResults())
        return QString();
    // The Trash is a place of its own: its inner folder's name ("files") is no one's business.
    const QString trash = standardizedPath(Trash::homeTrash() + QStringLiteral("/files"));
    const QString folder = standardizedPath(location.folderPath());
    if (folder == trash)
        return QString();
    // The cut keeps the slash: a folder "Old" directly inside the trash's "files" reads
    // "Trash/Old".
    if (isPathInside(folder, trash))
        return FileNames::shown(QStringLiteral("Trash") + folder.mid(trash.size()));
    return FileNames::shown(Paths::abbreviatedWithTilde(location.folderPath()));
}

QString windowCaption(const QString &title, const QString &subtitle)
{
    return subtitle.isEmpty() ? title : title + QStringLiteral(" \u2014 ") + subtitle;
}
