/*
 * Builds two submenus for a list of paths: one opens them with a chosen application, the other
 * converts them or joins them into one PDF. Each entry() gathers its commands and returns nothing
 * when there is nothing to act on. The commands run later, so their closures carry what they need:
 * shared hooks and copied paths for opening, a guarded pane pointer and copied paths for
 * converting. Opening ends in launch(), which asks about Windows programs first and reports an
 * error through the hooks.
 */
#include "shell/OpenWithMenu.h"

#include "browser/BrowserState.h"
#include "convert/Converter.h"
#include "platform/FileOpener.h"
#include "shell/ContextMenuHooks.h"
#include "shell/MenuDataCache.h"

#include <QPointer>

#include <algorithm>

namespace OpenWithMenu {
namespace {

void launch(const std::shared_ptr<const ContextMenuHooks> &hooks, const QString &application, const QStringList &paths)
{
    // An application of a Windows program runs it: the same question as Open, else nothing.
    const RunConfirmation confirm = BrowserServices::shared().confirmRun;
    // The whole list is checked before openWith() runs, so refusing the third of three programs
    // leaves the first two unopened as well. With no confirmRun set, a single Windows program
    // among the paths stops the launch.
    for (const QString &path : paths) {
        if (isWindowsProgram(path) && (!confirm || !confirm(path)))
            return;
    }
    const std::optional<QString> error = hooks->fileOpener().openWith(application, paths);
    if (error && hooks->tell)
        hooks->tell(*error);
}

} // namespace

std::optional<MenuEntry> entry(const QStringList &paths, bool firstIsDirectory,
                               const std::shared_ptr<const ContextMenuHooks> &hooks)
{
    if (paths.isEmpty())
        return std::nullopt;
    // The first path alone picks the list: for a PDF followed by a PNG, the PDF's applications are
    // offered and the chosen one receives both paths.
    const QString type = MenuDataCache::contentType(paths.first(), firstIsDirectory);
    QList<MenuEntry> entries;
    for (const DesktopApplication &app : hooks->dataCache().openWithApps(type)) {
        entries.append(MenuEntry::command(QStringLiteral("openWith.") + app.id, app.name, std::nullopt,
                                          [hooks, id = app.id, paths] { launch(hooks, id, paths); }));
    }
    if (!entries.isEmpty())
        entries.append(MenuEntry::divider());
    entries.append(MenuEntry::command(QStringLiteral("openWith.other"), QStringLiteral("Other Application\u2026"),
                                      std::nullopt, [hooks, paths] {
                                          // Read when the entry is chosen, not when the menu is
                                          // built. `names` follows the order of `apps`, so the
                                          // chosen index fits both lists.
                                          const QList<DesktopApplication> apps = hooks->dataCache().allApplications();
                                          QStringList names;
                                          for (const DesktopApplication &app : apps)
                                              names.append(app.name);
                                          const std::optional<int> chosen = hooks->choose(QStringLiteral("Open With"), names);
                                          // No choice, or an index outside the list, launches
                                          // nothing.
                                          if (chosen && *chosen >= 0 && *chosen < apps.size())
                                              launch(hooks, apps.at(*chosen).id, paths);
                                      }, [hooks] { return bool(hooks->choose); }));
    return MenuEntry::submenu(QStringLiteral("openWith"), QStringLiteral("Open With"), entries);
}

} // namespace OpenWithMenu

namespace ConvertMenu {

QList<ConvertOffer> commonTargets(const QStringList &paths, const std::function<bool(const QString &)> &isFolder)
{
    const Converter::CommonTargets common = Converter::commonTargets(paths, isFolder);
    QList<ConvertOffer> offers;
    for (const ConvertTarget target : common.targets)
        offers.append({Converter::rawValue(target), Converter::title(target, common.kind)});
    return offers;
}

bool canCombineIntoPDF(const QStringList &paths, const std::function<bool(const QString &)> &isFolder)
{
    return Converter::canCombineIntoPDF(paths, isFolder);
}

std::optional<MenuEntry> entry(BrowserState &state, const QStringList &paths)
{
    const PaneHandOffs &offs = state.handOffs();
    // A link to a folder counts as a file, as in MenuDataCache::contentType(). The lambda borrows
    // `state` by reference, so the commands below must not capture it; they hold `pane` instead.
    const auto isFolder = [&state](const QString &path) {
        const FileItem item = state.item(path);
        return item.isDirectory && !item.isSymlink;
    };
    // The hand-off is tested first, so without it the paths are not examined. Either hand-off
    // alone is enough for a submenu.
    const QList<ConvertOffer> offers = offs.provides(PaneHandOffs::Slot::convert) ? commonTargets(paths, isFolder) : QList<ConvertOffer>();
    const bool combine = offs.provides(PaneHandOffs::Slot::combineIntoPDF) && canCombineIntoPDF(paths, isFolder);
    if (offers.isEmpty() && !combine)
        return std::nullopt;
    // Becomes null when the pane is destroyed, which turns a command chosen afterwards into a
    // no-op.
    const QPointer<BrowserState> pane(&state);
    QList<MenuEntry> entries;
    for (const ConvertOffer &offer : offers) {
        entries.append(MenuEntry::command(QStringLiteral("convert.") + offer.target, offer.title, std::nullopt,
                                          [pane, paths, target = offer.target] {
                                              if (pane)
                                                  pane->convertSelection(paths, target);
                                          }));
    }
    if (combine) {
        if (!entries.isEmpty())
            entries.append(MenuEntry::divider());
        entries.append(MenuEntry::command(QStringLiteral("convert.combinePDF"), QStringLiteral("Combine into One PDF"),
                                          std::nullopt, [pane, paths] {
                                              if (pane)
                                                  pane->combineIntoPDF(paths);
                                          }));
    }
    return MenuEntry::submenu(QStringLiteral("convertTo"), QStringLiteral("Convert To"), entries);
}

} // namespace ConvertMenu
