#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Settings;

// The terminal applications Velto opens folders and ssh logins in. The setting
// "terminalApp" names the chosen one by program name (or a full path); without it the
// desktop's own choice, x-terminal-emulator, comes first. Every terminal is started with an
// argument list in the folder, never through a shell, and nothing is written to disk for it.

struct TerminalApp
{
    QString program; // looked up on PATH
    QString name;    // shown in "Open in <name>" and the settings picker
};

// The known terminals in the order they are tried and offered.
const QList<TerminalApp> &terminalApps();
// The program names of terminalApps(), in order.
const QStringList &knownTerminals();

// The terminal to start for `preferred` (a program name or path; may be empty): the
// preferred one when it is found, else the first known terminal found on PATH; empty when
// there is none.
QString findTerminal(const QString &preferred);

// The display name of the chosen terminal: the row of "terminalApp" (by program name or the
// file name of a path), "Terminal" for an absent or unknown value.
QString terminalAppName(const Settings &settings);
// The program of the chosen terminal, else the first known one installed; empty when none.
QString terminalAppPath(const Settings &settings);
// The rows whose program is on PATH, in table order.
QList<TerminalApp> installedTerminalApps();

// The arguments that make `program` open a shell in `folder`.
QStringList terminalArguments(const QString &program, const QString &folder);
// The arguments that make `program` run `command` (program and its arguments) in `folder`.
QStringList terminalCommandArguments(const QString &program, const QString &folder, const QStringList &command);

// The ssh command of an interactive login: "ssh", "--", target. None for a target that is
// empty, starts with "-" (ssh would read it as an option) or holds a line break.
std::optional<QStringList> sshLoginCommand(const QString &target);

// Starts a detached process; replaceable by tests. Returns whether it started.
using TerminalLauncher = std::function<bool(const QString &program, const QStringList &arguments,
                                            const QString &workingFolder)>;
TerminalLauncher systemTerminalLauncher();

// Opens the chosen terminal in `folder`. False when no terminal was found or it did not start.
bool openTerminalIn(const QString &folder, const Settings &settings, const TerminalLauncher &launch);
// Opens the chosen terminal in `folder` and watches its start (startDetachedWatched): the
// future carries the sentence to show when no terminal is installed, it did not start or it
// ended at once with an error; empty when it runs.
QFuture<QString> openTerminalWatched(const QString &folder, const Settings &settings);
// The same for an interactive ssh login to `target` (sshInTerminal), started in the home folder.
QFuture<QString> sshInTerminalWatched(const QString &target, const Settings &settings);
// Opens an interactive ssh login to `target` in the chosen terminal, started in the home
// folder. False for a refused target (see sshLoginCommand) or when no terminal started.
bool sshInTerminal(const QString &target, const Settings &settings, const TerminalLauncher &launch);
