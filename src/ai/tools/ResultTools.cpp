// The tools that act on the person's window: a list of files shown in the pane, and the
// pane taken to a folder. The disk is looked at off the main thread; the pane is changed
// on it.
#include "ai/AgentTool.h"

#include "ai/ChangePlan.h"
#include "ai/PrivacyFilter.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QSet>

#include <sys/stat.h>

namespace {

// The paths to show: each once (the first naming wins), only what exists (a link counts,
// even a dangling one) and is not private, in the order given.
QStringList showablePaths(const QStringList &resolved)
{
    QSet<QString> seen;
    QStringList present;
    for (const QString &path : resolved) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (existsOnDisk(path))
            present.append(path);
    }
    return withoutPrivatePaths(present);
}

} // namespace

QFuture<QString> AgentTools::showResults(const ToolCall &call)
{
    const QString title = call.string(QStringLiteral("title")).value_or(QStringLiteral("AI results"));
    QStringList resolved;
    for (const QString &text : call.strings(QStringLiteral("paths")).value_or(QStringList()))
        resolved.append(resolvePathArgument(text, call.baseFolder));
    return call.offMainThread([resolved] { return showablePaths(resolved); },
                              [call, title](const QStringList &kept) -> QString {
                                  // Also an empty list: the pane then shows that nothing was found.
                                  call.showResults(title, kept);
                                  call.setStepDetail(QStringLiteral("Showing ") + QString::number(kept.size())
                                                     + QStringLiteral(" results"));
                                  return QStringLiteral("Showing ") + QString::number(kept.size())
                                         + QStringLiteral(" items to the user.");
                              });
}

QFuture<QString> AgentTools::openFolder(const ToolCall &call)
{
    const std::optional<QString> folder = call.path();
    if (!folder)
        return ToolCall::done(pathRequiredText());
    // No privacy check: the folder is shown to the person, not to the model.
    return call.offMainThread([folder = *folder] {
                                  // The name's own bytes, whatever they are; a link to a folder counts.
                                  struct stat st;
                                  return ::stat(FileNames::toKernel(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
                              },
                              [call, folder = *folder](bool isFolder) -> QString {
                                  if (!isFolder)
                                      return QStringLiteral("Not a folder: ") + folder;
                                  call.navigate(folder);
                                  call.setStepDetail(QStringLiteral("Opened ") + call.shortened(folder));
                                  return QStringLiteral("Opened ") + folder + QStringLiteral(" for the user.");
                              });
}
