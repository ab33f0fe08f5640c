#include "platform/FileOpener.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QMimeDatabase>

#include <algorithm>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString gErrorText(GError *error, const QString &fallback)
{
    if (!error)
        return fallback;
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text.isEmpty() ? fallback : text;
}

QString quotedName(const QString &path)
{
    return QStringLiteral("“") + FileNames::shown(itemName(path)) + QStringLiteral("”");
}

// Starts the program at `path` in its own folder, detached, with its exact bytes.
bool startProgram(const QString &path)
{
    return startDetached(path, {}, parentFolder(path));
}

class GioOpener final : public FileOpener
{
public:
    std::optional<QString> openWithDefault(const QString &path) override
    {
        const QByteArray native = FileNames::toKernel(path);
        GFile *file = g_file_new_for_path(native.constData());
        GError *error = nullptr;
        GAppInfo *app = g_file_query_default_handler(file, nullptr, &error);
        if (!app) {
            g_object_unref(file);
            g_clear_error(&error);
            return QStringLiteral("There is no application set to open ") + quotedName(path) + u'.';
        }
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
        if (path.endsWith(QStringLiteral(".desktop"))) {
            GDesktopAppInfo *entry = g_desktop_app_info_new_from_filename(FileNames::toKernel(path).constData());
            if (!entry)
                return quotedName(path) + QStringLiteral(" isn't a valid application entry.");
            GError *error = nullptr;
            const bool launched = g_app_info_launch(G_APP_INFO(entry), nullptr, nullptr, &error);
            g_object_unref(entry);
            if (launched)
                return std::nullopt;
            return gErrorText(error, QStringLiteral("Couldn't start ") + quotedName(path) + u'.');
        }
        struct stat st;
        const QByteArray native = FileNames::toKernel(path);
        if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0) {
            if (startProgram(path))
                return std::nullopt;
            return QStringLiteral("Couldn't start ") + quotedName(path) + u'.';
        }
        return openWithDefault(path);
    }

    QList<DesktopApplication> applicationsFor(const QString &contentType) override
    {
        const QByteArray type = contentType.toUtf8();
        QList<DesktopApplication> apps;
        GAppInfo *fallback = g_app_info_get_default_for_type(type.constData(), FALSE);
        if (fallback) {
            apps.append(describe(fallback, true));
            g_object_unref(fallback);
        }
        GList *all = g_app_info_get_all_for_type(type.constData());
        for (GList *node = all; node; node = node->next) {
            auto *app = G_APP_INFO(node->data);
            const DesktopApplication described = describe(app, false);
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
            if (g_app_info_should_show(app) && g_app_info_get_id(app))
                apps.append(describe(app, false));
        }
        g_list_free_full(all, g_object_unref);
        std::sort(apps.begin(), apps.end(), [](const DesktopApplication &a, const DesktopApplication &b) {
            const int order = QString::compare(a.name, b.name, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a.id < b.id;
        });
        return apps;
    }

    std::optional<QString> openWith(const QString &applicationId, const QStringList &paths) override
    {
        GDesktopAppInfo *app = g_desktop_app_info_new(applicationId.toUtf8().constData());
        if (!app)
            return QStringLiteral("The application “") + applicationId + QStringLiteral("” is no longer installed.");
        GList *files = nullptr;
        for (const QString &path : paths)
            files = g_list_append(files, g_file_new_for_path(FileNames::toKernel(path).constData()));
        GError *error = nullptr;
        // Each file goes to the entry's Exec line as one argument; no shell is involved.
        const bool launched = g_app_info_launch(G_APP_INFO(app), files, nullptr, &error);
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

bool startsLikeProgram(const QString &path)
{
    const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[4];
    ssize_t n;
    do
        n = ::read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    const QByteArray start(head, n > 0 ? n : 0);
    return start.startsWith("#!") || start == QByteArray("\x7f" "ELF", 4);
}

} // namespace

FileOpener &FileOpener::system()
{
    static GioOpener opener;
    return opener;
}

bool isProgramFile(const QString &path)
{
    if (path.endsWith(QStringLiteral(".desktop")))
        return true;
    struct stat st;
    if (::stat(FileNames::toKernel(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    for (const char *name : {"application/x-desktop", "application/x-ms-dos-executable", "application/x-msi",
                             "application/x-msdownload", "application/x-ms-shortcut"}) {
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    }
    // Files on FAT or NTFS drives often carry execute bits; only real program starts count.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return false;
    return startsLikeProgram(path);
}
