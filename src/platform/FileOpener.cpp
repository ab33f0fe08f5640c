/*
 * Decides what opening a file means on a GIO desktop and carries it out. programKind sorts a path
 * by its suffix, its type, its execute bits and its first bytes, and the free functions and
 * GioOpener::run branch on that answer. openOnRequest passes documents to the opener's default
 * application, while a program must first get past programRunRefusal and then the caller's
 * confirmation before run starts it. Failures travel back as finished sentences, and an empty
 * optional means there is nothing to report. Nothing is cached between calls except the opener and
 * the MIME database, so the file is looked at afresh at each stage.
 */
#include "platform/FileOpener.h"

#include "platform/DesktopEntry.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"

#include <QMimeDatabase>

#include <algorithm>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Takes ownership of `error` and frees it, so the caller must not touch it afterwards. The message
// is copied into a QString before the free. A null error or an empty message gives `fallback`.
QString gErrorText(GError *error, const QString &fallback)
{
    if (!error)
        return fallback;
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text.isEmpty() ? fallback : text;
}

// For sentences only: `shown` replaces bytes and control characters, so the result can't be turned
// back into a path.
QString quotedName(const QString &path)
{
    return QStringLiteral("“") + FileNames::shown(itemName(path)) + QStringLiteral("”");
}

// Starts the program at `path` in its own folder, detached, with its exact bytes.
bool startProgram(const QString &path)
{
    return startDetached(path, {}, parentFolder(path));
}

// Declared ahead of its definition because GioOpener::run needs it before the helpers it relies on
// appear.
enum class ProgramKind { none, desktopEntry, executable, windows };
ProgramKind programKind(const QString &path);

// Starts a .desktop entry as DesktopEntry plans it: never through a shell, a terminal entry
// in the terminal Open in Terminal uses.
std::optional<QString> launchEntry(const QString &path)
{
    // The plan holds one of three alternatives. Refusal and Link are tested first, so the std::get
    // below can only meet a Launch; a fourth alternative would make it throw unless it gets a
    // branch of its own.
    const DesktopEntry::Plan plan = DesktopEntry::planFile(path);
    if (const auto *refusal = std::get_if<DesktopEntry::Refusal>(&plan))
        return refusal->sentence;
    if (const auto *link = std::get_if<DesktopEntry::Link>(&plan)) {
        GError *error = nullptr;
        if (g_app_info_launch_default_for_uri(link->url.toUtf8().constData(), nullptr, &error))
            return std::nullopt;
        return gErrorText(error, QStringLiteral("Couldn't open the link of ") + quotedName(path) + u'.');
    }
    const auto &launch = std::get<DesktopEntry::Launch>(plan);
    if (!launch.inTerminal) {
        if (startDetached(launch.program, launch.arguments, launch.workingFolder))
            return std::nullopt;
        return QStringLiteral("Couldn't start ") + quotedName(path) + u'.';
    }
    const QString terminal = terminalAppPath(Settings::shared());
    if (terminal.isEmpty())
        return quotedName(path) + QStringLiteral(" runs in a terminal, and no terminal is installed.");
    // Program and arguments stay separate list items: "/usr/bin/top" with {"-d", "5"} becomes
    // three items, so a space inside an argument never splits it.
    const QStringList command = QStringList{launch.program} + launch.arguments;
    if (startDetached(terminal, terminalCommandArguments(terminal, launch.workingFolder, command), launch.workingFolder))
        return std::nullopt;
    return QStringLiteral("Couldn't start the terminal for ") + quotedName(path) + u'.';
}

class GioOpener final : public FileOpener
{
public:
    std::optional<QString> openWithDefault(const QString &path) override
    {
        // toKernel rather than toUtf8: a name byte 0xE9 that isn't valid UTF-8 is held as U+DCE9,
        // and only toKernel gives that byte back.
        const QByteArray native = FileNames::toKernel(path);
        GFile *file = g_file_new_for_path(native.constData());
        GError *error = nullptr;
        GAppInfo *app = g_file_query_default_handler(file, nullptr, &error);
        if (!app) {
            g_object_unref(file);
            // GIO's own message is dropped here in favour of the plainer sentence below;
            // g_clear_error accepts a null error.
            g_clear_error(&error);
            return QStringLiteral("There is no application set to open ") + quotedName(path) + u'.';
        }
        // A one-node list on the stack, with no next or previous node. It must not go to
        // g_list_free, and `file` keeps its single reference, released after the launch.
        GList files{file, nullptr, nullptr};
        const bool launched = g_app_info_launch(app, &files, nullptr, &error);
        g_object_unref(app);
        g_object_unref(file);
        if (launched)
            return std::nullopt;
        return gErrorText(error, QStringLiteral("Couldn't open ") + quotedName(path) + u'.');
    }

    std::optional<QString> run(const QString &path) override
    {
        const ProgramKind kind = programKind(path);
        if (kind == ProgramKind::none || kind == ProgramKind::windows)
            return openWithDefault(path);
        // openOnRequest has asked this already, but run can be called directly, and permissions
        // may have changed while the person was answering.
        if (std::optional<QString> refusal = programRunRefusal(path))
            return refusal;
        if (kind == ProgramKind::executable) {
            if (startProgram(path))
                return std::nullopt;
            return QStringLiteral("Couldn't start ") + quotedName(path) + u'.';
        }
        return launchEntry(path);
    }

    QList<DesktopApplication> applicationsFor(const QString &contentType) override
    {
        const QByteArray type = contentType.toUtf8();
        QList<DesktopApplication> apps;
        // This returns a reference of our own, hence the unref. The default goes in without the id
        // and visibility tests applied to the others below.
        GAppInfo *fallback = g_app_info_get_default_for_type(type.constData(), FALSE);
        if (fallback) {
            apps.append(describe(fallback, true));
            g_object_unref(fallback);
        }
        GList *all = g_app_info_get_all_for_type(type.constData());
        for (GList *node = all; node; node = node->next) {
            auto *app = G_APP_INFO(node->data);
            const DesktopApplication described = describe(app, false);
            // GIO's full list can contain the default again, so ids are compared: default A and a
            // list of A, B give A, B.
            const bool listed = std::any_of(apps.begin(), apps.end(),
                                            [&](const DesktopApplication &a) { return a.id == described.id; });
            if (!listed && !described.id.isEmpty() && g_app_info_should_show(app))
                apps.append(described);
        }
        g_list_free_full(all, g_object_unref);
        return apps;
    }

    QList<DesktopApplication> allApplications() override
    {
        QList<DesktopApplication> apps;
        GList *all = g_app_info_get_all();
        for (GList *node = all; node; node = node->next) {
            auto *app = G_APP_INFO(node->data);
            // An application without an id is left out, since openWith finds it again by id alone.
            if (g_app_info_should_show(app) && g_app_info_get_id(app))
                apps.append(describe(app, false));
        }
        g_list_free_full(all, g_object_unref);
        std::sort(apps.begin(), apps.end(), [](const DesktopApplication &a, const DesktopApplication &b) {
            const int order = QString::compare(a.name, b.name, Qt::CaseInsensitive);
            // Names differing only in case compare as equal, so the id settles their order and the
            // list comes out the same each time.
            return order != 0 ? order < 0 : a.id < b.id;
        });
        return apps;
    }

    std::optional<QString> openWith(const QString &applicationId, const QStringList &paths) override
    {
        GDesktopAppInfo *app = g_desktop_app_info_new(applicationId.toUtf8().constData());
        if (!app)
            return QStringLiteral("The application “") + applicationId + QStringLiteral("” is no longer installed.");
        // With no paths the list stays null, which is GLib's empty list.
        GList *files = nullptr;
        for (const QString &path : paths)
            files = g_list_append(files, g_file_new_for_path(FileNames::toKernel(path).constData()));
        GError *error = nullptr;
        // Each file goes to the entry's Exec line as one argument; no shell is involved.
        const bool launched = g_app_info_launch(G_APP_INFO(app), files, nullptr, &error);
        // The name belongs to `app`, so it is copied before the unref below; the error sentence
        // still needs it.
        const QString name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(app)));
        g_list_free_full(files, g_object_unref);
        g_object_unref(app);
        if (launched)
            return std::nullopt;
        return gErrorText(error, QStringLiteral("Couldn't start ") + name + u'.');
    }

private:
    static DesktopApplication describe(GAppInfo *app, bool isDefault)
    {
        const char *id = g_app_info_get_id(app);
        return {id ? QString::fromUtf8(id) : QString(), QString::fromUtf8(g_app_info_get_name(app)), isDefault};
    }
};

QByteArray firstBytes(const QString &path);

bool startsLikeProgram(const QString &path)
{
    // The literal is split because "\x7fE" would be read as one hex escape, E being a hex digit.
    const QByteArray start = firstBytes(path);
    return start.startsWith("#!") || start == QByteArray("\x7f" "ELF", 4);
}

bool startsLikeCompiledProgram(const QString &path)
{
    return firstBytes(path) == QByteArray("\x7f" "ELF", 4);
}

// Returns up to four bytes, fewer for a shorter file and none when opening or reading fails, so an
// unreadable file matches neither program start.
QByteArray firstBytes(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal device from becoming ours.
    const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char head[4];
    ssize_t n;
    do
        n = ::read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return QByteArray(head, n > 0 ? n : 0);
}

ProgramKind programKind(const QString &path)
{
    // The suffix decides before stat, so this answer doesn't depend on the file's permissions or
    // contents.
    if (path.endsWith(QStringLiteral(".desktop")))
        return ProgramKind::desktopEntry;
    struct stat st;
    if (::stat(FileNames::toKernel(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return ProgramKind::none;
    static const QMimeDatabase database;
    // Matches by name only, without reading the file.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.inherits(QStringLiteral("application/x-desktop")))
        return ProgramKind::desktopEntry;
    // Tested before the execute bits, so a Windows program counts as one even with mode 0644.
    for (const char *name : {"application/x-ms-dos-executable", "application/x-msi", "application/x-msdownload",
                             "application/x-ms-shortcut"}) {
        if (type.inherits(QString::fromLatin1(name)))
            return ProgramKind::windows;
    }
    // Files on FAT or NTFS drives often carry execute bits; only real program starts count.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return ProgramKind::none;
    return startsLikeProgram(path) ? ProgramKind::executable : ProgramKind::none;
}

} // namespace

FileOpener &FileOpener::system()
{
    static GioOpener opener;
    return opener;
}

bool isProgramFile(const QString &path)
{
    return programKind(path) != ProgramKind::none;
}

bool isWindowsProgram(const QString &path)
{
    return programKind(path) == ProgramKind::windows;
}

// Judges only desktop entries and executables; an empty result for other kinds means "not judged",
// not "may run".
std::optional<QString> programRunRefusal(const QString &path)
{
    const ProgramKind kind = programKind(path);
    if (kind != ProgramKind::desktopEntry && kind != ProgramKind::executable)
        return std::nullopt;
    const QByteArray native = FileNames::toKernel(path);
    struct statvfs volume;
    // Asked before access, which also fails for a file on a noexec mount and would give the less
    // exact reason. If statvfs itself fails, access decides.
    if (::statvfs(native.constData(), &volume) == 0 && (volume.f_flag & ST_NOEXEC))
        return quotedName(path) + QStringLiteral(" can't run: the disk it is on is mounted so that no program on it may run (noexec).");
    // programKind accepts an execute bit for anyone; this asks about the current user. Another
    // person's script with mode 0744 is an executable there and refused here.
    if (::access(native.constData(), X_OK) == 0)
        return std::nullopt;
    if (kind == ProgramKind::desktopEntry)
        return quotedName(path) + QStringLiteral(" can't run: this application entry isn't allowed to run as a program. Allow executing it in its permissions if you trust it.");
    return quotedName(path) + QStringLiteral(" can't run: you aren't allowed to execute it.");
}

std::optional<QString> openOnRequest(const QString &path, FileOpener &opener, const RunConfirmation &confirm)
{
    if (!isProgramFile(path)) {
        // A compiled program (an AppImage too) is never a document: without an execute bit
        // no application would take it, so the reason is given instead of "no application".
        struct stat st;
        // The stat tests come first, so only regular files are opened for their first bytes. An
        // ELF file with mode 0644 stops here, while a "#!" script with 0644 goes on to its default
        // application as a document.
        if (::stat(FileNames::toKernel(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 && startsLikeCompiledProgram(path))
            return quotedName(path) + QStringLiteral(" can't run: it isn't marked as executable. Allow executing it in its permissions if you trust it.");
        return opener.openWithDefault(path);
    }
    if (std::optional<QString> refusal = programRunRefusal(path))
        return refusal;
    // An empty std::function would throw when called, so it is tested first and counts as a no.
    // Declining returns the same empty result as success, so callers can't tell them apart.
    if (!confirm || !confirm(path))
        return std::nullopt;
    return opener.run(path);
}
