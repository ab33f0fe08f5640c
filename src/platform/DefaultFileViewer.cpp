#include "platform/DefaultFileViewer.h"

#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/SessionBus.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

constexpr int xdgMimeTimeoutMs = 30'000;
constexpr qint64 mimeappsBound = 1 << 20;

// The folders as xdg-mime finds them, not as QStandardPaths' test mode would move them.
QString xdgFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : Paths::homeFolder() + fallback;
}

ProcessResult xdgMime(const QStringList &arguments)
{
    ProcessRequest request;
    request.program = findTool(QStringLiteral("xdg-mime"));
    request.arguments = arguments;
    request.timeoutMs = xdgMimeTimeoutMs;
    if (!sessionBusAdvertised()) {
        // xdg-mime asks the bus which desktop runs; with no bus and a display, that call
        // would start a stray bus for the display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        request.environment = environment;
    }
    if (request.program.isEmpty())
        return {};
    return runProcess(request);
}

bool setFolderHandler(const QString &entry)
{
    return xdgMime({QStringLiteral("default"), entry, DefaultFileViewer::folderType}).ok();
}

QString temporaryName(const QString &name)
{
    return QStringLiteral(".velto-") + QUuid::createUuid().toString(QUuid::Id128).left(8) + QLatin1Char('-') + name;
}

// Takes Velto out of the folder type's line in the [Default Applications] group of the
// user's mimeapps.list; the line goes when nothing else is left on it.
bool removeVeltoFromMimeapps()
{
    const QString path = xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list");
    const OwnFileRead read = readOwnFile(path, mimeappsBound);
    if (!read.contents)
        return read.problem.isEmpty(); // no file: nothing to take out
    const QString prefix = DefaultFileViewer::folderType + QLatin1Char('=');
    QStringList lines = QString::fromUtf8(*read.contents).split(QLatin1Char('\n'));
    bool inDefaults = false;
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        if (!inDefaults || !line.startsWith(prefix))
            continue;
        QStringList entries = line.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (entries.removeAll(DefaultFileViewer::entryName) == 0)
            continue;
        changed = true;
        if (entries.isEmpty())
            lines.remove(i--);
        else
            lines[i] = prefix + entries.join(QLatin1Char(';')) + QLatin1Char(';');
    }
    if (!changed)
        return true;
    return !replaceOwnFile(path, lines.join(QLatin1Char('\n')).toUtf8(), temporaryName(QStringLiteral("mimeapps.list"))).failed();
}

} // namespace

namespace DefaultFileViewer {

QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString word = argument;
    if (quote) {
        QString inner;
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        word = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    word.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The desktop file's string escape comes on top of the Exec quoting.
    word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return word;
}

std::optional<QByteArray> desktopEntry(const QString &program)
{
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')))
        return std::nullopt;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Velto\n"
                                        "GenericName=File Manager\n"
                                        "Comment=Browse and organise your files\n"
                                        "Exec=%1 %U\n"
                                        "Icon=system-file-manager\n"
                                        "Terminal=false\n"
                                        "StartupWMClass=velto\n"
                                        "Categories=System;FileTools;FileManager;\n"
                                        "MimeType=inode/directory;\n")
                             .arg(execArgument(program));
    return text.toUtf8();
}

QString desktopEntryPath()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications/") + entryName;
}

QString folderHandler()
{
    const ProcessResult result = xdgMime({QStringLiteral("query"), QStringLiteral("default"), folderType});
    return result.ok() ? QString::fromUtf8(result.output).trimmed() : QString();
}

bool isDefaultFileViewer()
{
    return folderHandler() == entryName;
}

bool makeDefaultFileViewer(Settings &settings, const QString &program)
{
    const QString earlier = folderHandler();
    // Claiming twice keeps the handler from before the first claim.
    if (earlier != entryName)
        settings.setString(previousHandlerKey, earlier);
    const std::optional<QByteArray> entry = desktopEntry(program);
    const QString path = desktopEntryPath();
    if (!entry || !QDir().mkpath(parentFolder(path)) || replaceOwnFile(path, *entry, temporaryName(entryName)).failed())
        return false;
    setFolderHandler(entryName);
    return isDefaultFileViewer();
}

bool restoreDesktopAsDefault(Settings &settings)
{
    // Only Velto's own claim is undone: a handler the person chose since then stays.
    if (folderHandler() != entryName)
        return true;
    const QString earlier = settings.stringValue(previousHandlerKey);
    if (!earlier.isEmpty() && earlier != entryName)
        setFolderHandler(earlier);
    else
        removeVeltoFromMimeapps();
    // The entry goes too: with no choice written down, xdg-mime and the desktops fall back to
    // any entry that lists the folder type, and Velto's own would keep the role.
    QFile::remove(desktopEntryPath());
    if (isDefaultFileViewer())
        return false;
    settings.remove(previousHandlerKey);
    return true;
}

} // namespace DefaultFileViewer
