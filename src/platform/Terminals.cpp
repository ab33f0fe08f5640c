/*
 * Chooses a terminal program and starts it in a folder, or with an ssh login running inside it.
 * The stored setting is tried first, then the table of known terminals in order; the argument
 * builders then phrase the folder and the command in that program's own options. openTerminalIn()
 * and sshInTerminal() start it through the launcher they are given and return a bool, while the
 * watched forms return a future holding an error sentence, empty on success.
 */
#include "platform/Terminals.h"

#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"

#include <QFileInfo>

namespace {

const QString terminalKey = QStringLiteral("terminalApp");

// Makes a full path comparable with the table's bare names: "/usr/bin/kitty" and "kitty" both give
// "kitty".
QString programName(const QString &program)
{
    return QFileInfo(program).fileName();
}

} // namespace

// The order is the order of preference, since findTerminal() falls back to the first entry that is
// installed. A new entry is searched for and listed at once, but terminalArguments() and
// terminalCommandArguments() must also suit its options.
const QList<TerminalApp> &terminalApps()
{
    static const QList<TerminalApp> table = {
        {QStringLiteral("x-terminal-emulator"), QStringLiteral("Terminal")},
        {QStringLiteral("gnome-terminal"), QStringLiteral("GNOME Terminal")},
        {QStringLiteral("konsole"), QStringLiteral("Konsole")},
        {QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce Terminal")},
        {QStringLiteral("kitty"), QStringLiteral("kitty")},
        {QStringLiteral("alacritty"), QStringLiteral("Alacritty")},
        {QStringLiteral("wezterm"), QStringLiteral("WezTerm")},
        {QStringLiteral("ghostty"), QStringLiteral("Ghostty")},
        {QStringLiteral("xterm"), QStringLiteral("XTerm")},
    };
    return table;
}

// Built from the table on the first call and then kept, so the names and their order can't drift
// apart from it.
const QStringList &knownTerminals()
{
    static const QStringList programs = [] {
        QStringList list;
        for (const TerminalApp &app : terminalApps())
            list.append(app.program);
        return list;
    }();
    return programs;
}

// An absolute path is taken as it stands if it is executable, and a bare name is searched for. A
// preference that isn't found falls through to the table instead of failing, so an empty result
// means that no known terminal was found either.
QString findTerminal(const QString &preferred)
{
    if (!preferred.isEmpty()) {
        const QString found = preferred.startsWith(QLatin1Char('/'))
            ? (QFileInfo(preferred).isExecutable() ? preferred : QString())
            : findTool(preferred);
        if (!found.isEmpty())
            return found;
    }
    for (const QString &name : knownTerminals()) {
        const QString found = findTool(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Names the terminal that was chosen, not the one that would start: with "kitty" stored but not
// installed this still gives "kitty", while terminalAppPath() falls back to another program. An
// unset choice, or one outside the table, gives the general name.
QString terminalAppName(const Settings &settings)
{
    const QString chosen = programName(settings.stringValue(terminalKey));
    for (const TerminalApp &app : terminalApps()) {
        if (app.program == chosen)
            return app.name;
    }
    return QStringLiteral("Terminal");
}

QString terminalAppPath(const Settings &settings)
{
    return findTerminal(settings.stringValue(terminalKey));
}

// Holds table entries only, in table order; a terminal stored in the settings by a path of its own
// doesn't add one.
QList<TerminalApp> installedTerminalApps()
{
    QList<TerminalApp> installed;
    for (const TerminalApp &app : terminalApps()) {
        if (!findTool(app.program).isEmpty())
            installed.append(app);
    }
    return installed;
}

QStringList terminalArguments(const QString &program, const QString &folder)
{
    // Each terminal's own way to be told the folder; the working directory is set as well,
    // which is all that xterm and x-terminal-emulator understand.
    const QString name = programName(program);
    // Option and folder form a single argument here, and no shell splits it, so a folder name with
    // blanks stays whole.
    if (name == QLatin1String("gnome-terminal") || name == QLatin1String("xfce4-terminal")
        || name == QLatin1String("ghostty"))
        return {QStringLiteral("--working-directory=") + folder};
    if (name == QLatin1String("konsole"))
        return {QStringLiteral("--workdir"), folder};
    if (name == QLatin1String("kitty"))
        return {QStringLiteral("--directory"), folder};
    if (name == QLatin1String("alacritty"))
        return {QStringLiteral("--working-directory"), folder};
    // "start" is a subcommand and has to come before its own option; terminalCommandArguments()
    // puts "--" and the command after these three.
    if (name == QLatin1String("wezterm"))
        return {QStringLiteral("start"), QStringLiteral("--cwd"), folder};
    return {};
}

// Puts the folder's options first, then the mark that begins a command, then the command itself.
// For wezterm, "/home/a" and the login command for "nas" the list is: start, --cwd, /home/a, --,
// ssh, --, nas.
QStringList terminalCommandArguments(const QString &program, const QString &folder, const QStringList &command)
{
    const QString name = programName(program);
    QStringList arguments = terminalArguments(program, folder);
    // Where the command begins: every form below takes the rest of the list as the program
    // and its arguments, so nothing in `command` is read as a terminal option.
    if (name == QLatin1String("gnome-terminal") || name == QLatin1String("wezterm"))
        arguments.append(QStringLiteral("--"));
    else if (name == QLatin1String("xfce4-terminal"))
        arguments.append(QStringLiteral("-x"));
    else if (name != QLatin1String("kitty"))
        arguments.append(QStringLiteral("-e"));
    // kitty has no mark before this point: its command directly follows the folder.
    arguments.append(command);
    return arguments;
}

// The "--" ends ssh's own options, so the target can only be read as the destination. Empty
// targets, a leading "-" and line breaks are refused with no command at all, which callers must
// check before they use the result.
std::optional<QStringList> sshLoginCommand(const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('-')) || target.contains(QLatin1Char('\n'))
        || target.contains(QLatin1Char('\r')))
        return std::nullopt;
    return QStringList{QStringLiteral("ssh"), QStringLiteral("--"), target};
}

TerminalLauncher systemTerminalLauncher()
{
    // The folder and the arguments that name it keep their exact bytes: QProcess would start
    // the terminal in the lossy twin of a name that is not UTF-8, or not at all.
    return [](const QString &program, const QStringList &arguments, const QString &folder) {
        return startDetached(program, arguments, folder);
    };
}

// False stands both for no terminal found and for a launcher that reports failure. The folder is
// passed twice, in the arguments and as the working directory, because some terminals have no
// option for it here.
bool openTerminalIn(const QString &folder, const Settings &settings, const TerminalLauncher &launch)
{
    const QString program = terminalAppPath(settings);
    if (program.isEmpty())
        return false;
    return launch(program, terminalArguments(program, folder), folder);
}

// Without a terminal the future is finished on return; otherwise it finishes once
// startDetachedWatched() has reported.
QFuture<QString> openTerminalWatched(const QString &folder, const Settings &settings)
{
    const QString program = terminalAppPath(settings);
    if (program.isEmpty())
        return QtFuture::makeReadyFuture(
            QStringLiteral("Velto couldn't open a terminal: none of the terminals it knows is installed."));
    return startDetachedWatched(program, terminalArguments(program, folder), folder)
        .then([](const QString &failure) {
            // Empty means success and has to stay empty: with the prefix added, a good start would
            // be shown as an error.
            return failure.isEmpty() ? failure : QStringLiteral("Velto couldn't open a terminal. ") + failure;
        });
}

QFuture<QString> sshInTerminalWatched(const QString &target, const Settings &settings)
{
    // Checked before the search for a terminal, so a refused target is reported as such even where
    // no terminal is installed.
    const std::optional<QStringList> command = sshLoginCommand(target);
    if (!command)
        return QtFuture::makeReadyFuture(QStringLiteral("Velto doesn't start ssh for \u201C%1\u201D.").arg(target));
    const QString program = terminalAppPath(settings);
    if (program.isEmpty())
        return QtFuture::makeReadyFuture(
            QStringLiteral("Velto couldn't open a terminal: none of the terminals it knows is installed."));
    // A login belongs to no local folder, so the terminal starts in the home folder.
    const QString home = Paths::homeFolder();
    return startDetachedWatched(program, terminalCommandArguments(program, home, *command), home)
        .then([](const QString &failure) {
            return failure.isEmpty() ? failure : QStringLiteral("Velto couldn't open a terminal. ") + failure;
        });
}

// Takes the same steps as sshInTerminalWatched(), but a refused target, a missing terminal and a
// failed launch all come back as false. A change to the order or the checks belongs in both.
bool sshInTerminal(const QString &target, const Settings &settings, const TerminalLauncher &launch)
{
    const std::optional<QStringList> command = sshLoginCommand(target);
    if (!command)
        return false;
    const QString program = terminalAppPath(settings);
    if (program.isEmpty())
        return false;
    const QString home = Paths::homeFolder();
    return launch(program, terminalCommandArguments(program, home, *command), home);
}
