/*
 * Builds two submenus for the selected paths: one opens them with an application, the other
 * converts them or joins them into one PDF. Both return no entry when there is nothing to offer.
 * The conversion side sorts each file into a kind by its name, looks up the formats for that kind
 * and keeps those that every examined file can become. The entries carry their own copies of the
 * paths, because their actions run after the building function has returned.
 */
#include "views/OpenWithMenu.h"

#include "browser/BrowserState.h"
#include "platform/FileOpener.h"
#include "platform/ProcessRunner.h"
#include "views/ContextMenuHooks.h"
#include "views/MenuDataCache.h"

#include <QHash>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>

namespace OpenWithMenu {
namespace {

void launch(const std::shared_ptr<const ContextMenuHooks> &hooks, const QString &application, const QStringList &paths)
{
    // An error is dropped silently when no tell hook is set.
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
    // The first path alone decides which applications are listed, yet the chosen one receives all
    // the paths.
    const QString type = MenuDataCache::contentType(paths.first(), firstIsDirectory);
    QList<MenuEntry> entries;
    for (const DesktopApplication &app : hooks->dataCache().openWithApps(type)) {
        // Capturing the shared pointer keeps the hooks alive as long as the entry.
        entries.append(MenuEntry::command(QStringLiteral("openWith.") + app.id, app.name, std::nullopt,
                                          [hooks, id = app.id, paths] { launch(hooks, id, paths); }));
    }
    if (!entries.isEmpty())
        entries.append(MenuEntry::divider());
    entries.append(MenuEntry::command(QStringLiteral("openWith.other"), QStringLiteral("Other Application\u2026"),
                                      std::nullopt, [hooks, paths] {
                                          // The list is fetched when the action runs. Names are
                                          // added in the order of apps, so the chosen index fits
                                          // both lists; a cancelled choice or an index out of
                                          // range launches nothing.
                                          const QList<DesktopApplication> apps = hooks->dataCache().allApplications();
                                          QStringList names;
                                          for (const DesktopApplication &app : apps)
                                              names.append(app.name);
                                          const std::optional<int> chosen = hooks->choose(QStringLiteral("Open With"), names);
                                          if (chosen && *chosen >= 0 && *chosen < apps.size())
                                              launch(hooks, apps.at(*chosen).id, paths);
                                      }, [hooks] { return bool(hooks->choose); }));
    return MenuEntry::submenu(QStringLiteral("openWith"), QStringLiteral("Open With"), entries);
}

} // namespace OpenWithMenu

namespace ConvertMenu {
namespace {

// The formats each kind converts to, in the converter's order.
QStringList targetsOf(Kind kind)
{
    // The order here becomes the menu order, since later steps only remove formats.
    switch (kind) {
    case Kind::audio: return {"mp3", "m4a", "wav", "aiff", "flac"};
    case Kind::video: return {"mp4", "mov", "gif", "mp3", "m4a", "wav"};
    case Kind::image: {
        // HEIC is written by heif-enc only; looked up once.
        static const bool heic = !findTool(QStringLiteral("heif-enc"), true).isEmpty();
        QStringList targets{"jpg", "png"};
        if (heic)
            targets.append(QStringLiteral("heic"));
        targets << QStringLiteral("tiff") << QStringLiteral("pdf");
        return targets;
    }
    case Kind::pdf: return {"png", "jpg", "txt"};
    case Kind::document: return {"pdf", "docx", "doc", "rtf", "txt", "html", "odt"};
    case Kind::none: break;
    }
    return {};
}

QString targetTitle(Kind kind, const QString &target)
{
    static const QHash<QString, QString> titles{
        {"mp3", "MP3"}, {"m4a", "M4A (AAC)"}, {"wav", "WAV"}, {"aiff", "AIFF"}, {"flac", "FLAC"}, {"mp4", "MP4"},
        {"mov", "MOV"}, {"gif", "Animated GIF"}, {"jpg", "JPEG"}, {"png", "PNG"}, {"heic", "HEIC"}, {"tiff", "TIFF"},
        {"pdf", "PDF"}, {"docx", "Word (.docx)"}, {"doc", "Word 97 (.doc)"}, {"rtf", "Rich Text (.rtf)"},
        {"txt", "Plain Text (.txt)"}, {"html", "Web Page (.html)"}, {"odt", "OpenDocument (.odt)"}};
    // A format without a title of its own is shown in capitals. The source kind then shapes the
    // wording: png is "PNG Images" from a PDF but "PNG" from a picture, and mp3 from a video is
    // "Audio Only (MP3)".
    const QString title = titles.value(target, target.toUpper());
    if (kind == Kind::pdf && (target == QLatin1String("png") || target == QLatin1String("jpg")))
        return title + QStringLiteral(" Images");
    if (kind == Kind::video && (target == QLatin1String("mp3") || target == QLatin1String("m4a") || target == QLatin1String("wav")))
        return QStringLiteral("Audio Only (") + title + u')';
    return title;
}

QString extensionOf(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character counts, so ".bashrc" has no extension and "a.tar.gz"
    // has "gz".
    QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    // Aliases fold into the spelling used for the targets. Without this, photo.jpeg would be
    // offered a conversion to jpg, its own format.
    static const QHash<QString, QString> same{{"jpeg", "jpg"}, {"tif", "tiff"}, {"htm", "html"}, {"aif", "aiff"}};
    return same.value(extension, extension);
}

} // namespace

Kind kindOf(const QString &path)
{
    static const QMimeDatabase database;
    const QString extension = extensionOf(path);
    if (extension.isEmpty())
        return Kind::none;
    // Tested before the MIME type, because types such as text/plain match none of the prefixes
    // below and would end as Kind::none.
    static const QStringList documents{"doc", "docx", "odt", "rtf", "txt", "html"};
    if (documents.contains(extension))
        return Kind::document;
    // MatchExtension looks at the name only, so no file is opened and a misnamed file is taken for
    // what its extension says.
    const QString type = database.mimeTypeForFile(path.section(QLatin1Char('/'), -1).toLower(), QMimeDatabase::MatchExtension).name();
    if (type == QLatin1String("application/pdf"))
        return Kind::pdf;
    if (type.startsWith(QLatin1String("audio/")))
        return Kind::audio;
    if (type.startsWith(QLatin1String("video/")))
        return Kind::video;
    if (type.startsWith(QLatin1String("image/")))
        return Kind::image;
    return Kind::none;
}

QList<ConvertOffer> commonTargets(const QStringList &paths, const std::function<bool(const QString &)> &isFolder)
{
    // Unset means no file has been seen yet, which differs from an empty list, where nothing in
    // common is left. Folders are skipped and do not narrow the result.
    std::optional<QStringList> common;
    Kind first = Kind::none;
    // The first 500 items decide; a larger selection is not walked on the main thread.
    for (const QString &path : paths.mid(0, 500)) {
        if (isFolder(path))
            continue;
        const Kind kind = kindOf(path);
        QStringList targets = targetsOf(kind);
        // For a.png and b.jpg this leaves out png for the first and jpg for the second, so both
        // vanish from the common list while tiff and pdf remain.
        targets.removeAll(extensionOf(path));
        if (!common) {
            first = kind;
            common = targets;
        } else {
            common->erase(std::remove_if(common->begin(), common->end(),
                                         [&](const QString &t) { return !targets.contains(t); }),
                          common->end());
        }
        // Nothing can be added back, so the rest need not be looked at. A single file of
        // Kind::none ends up here and leaves no offers.
        if (common->isEmpty())
            break;
    }
    QList<ConvertOffer> offers;
    // Titles follow the first file's kind. A video followed by an mp3 file shares m4a and wav,
    // both worded as "Audio Only".
    for (const QString &target : common.value_or(QStringList()))
        offers.append({target, targetTitle(first, target)});
    return offers;
}

bool canCombineIntoPDF(const QStringList &paths, const std::function<bool(const QString &)> &isFolder)
{
    int pages = 0;
    for (const QString &path : paths.mid(0, 500)) {
        if (isFolder(path))
            continue;
        const Kind kind = kindOf(path);
        // The count rises only for images and PDFs, and the second one settles the answer. Other
        // files in the selection are passed over and do not prevent combining.
        if ((kind == Kind::image || kind == Kind::pdf) && ++pages > 1)
            return true;
    }
    return false;
}

std::optional<MenuEntry> entry(BrowserState &state, const QStringList &paths)
{
    const PaneHandOffs &offs = state.handOffs();
    const auto isFolder = [&state](const QString &path) {
        const FileItem item = state.item(path);
        // A link to a directory does not count as a folder here, so it is judged by its name like
        // a file.
        return item.isDirectory && !item.isSymlink;
    };
    // The slot is checked first, so the paths are not walked when no one would carry out the
    // conversion.
    const QList<ConvertOffer> offers = offs.provides(PaneHandOffs::Slot::convert) ? commonTargets(paths, isFolder) : QList<ConvertOffer>();
    const bool combine = offs.provides(PaneHandOffs::Slot::combineIntoPDF) && canCombineIntoPDF(paths, isFolder);
    if (offers.isEmpty() && !combine)
        return std::nullopt;
    // The pane may be destroyed before an entry is chosen. QPointer then turns null and the action
    // does nothing, where a captured reference would dangle.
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
