#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// A .desktop file the person agreed to run, read as the freedesktop.org Desktop Entry rules
// say: the [Desktop Entry] group only, its Exec line split without a shell (quoting and
// escapes of the rules), field codes removed or expanded, Terminal, Path and TryExec honoured.
// Nothing here starts a process: `launchFor` says what to start, FileOpener starts it.
namespace DesktopEntry {

// The keys of the [Desktop Entry] group Velto reads (values with their escapes undone).
struct Entry
{
    QString type;
    QString name;
    QString exec;
    QString tryExec;
    QString path;
    QString icon;
    QString url; // Type=Link
    bool terminal = false;
};

// Reads the [Desktop Entry] group of a file's text; keys of other groups and localized keys
// ("Name[de]") are left out. None when the text has no such group.
std::optional<Entry> parse(const QByteArray &text);

// The arguments of an Exec value (after the value's own escapes were undone): split at
// spaces, a double-quoted argument may hold spaces and escapes `\"`, `\``, `\$` and `\\`.
// None for a line the rules call invalid: an open quote, a reserved character outside
// quotes (such a line only a shell could read), an empty line.
std::optional<QStringList> splitExec(const QString &exec);

// The arguments with their field codes handled for a launch without files: %f %F %u %U and
// the deprecated %d %D %n %N %v %m are removed (an argument that was only a field code goes
// away), %i becomes "--icon" and the Icon value, %c the Name, %k `entryPath`, %% one "%".
// None when an unknown field code appears.
std::optional<QStringList> expandFieldCodes(const QStringList &arguments, const Entry &entry, const QString &entryPath);

// What to start for the entry at `entryPath`: the program (found on PATH when the Exec line
// names it bare), its arguments and the folder to start in (Path=, else the entry's folder);
// with Terminal=true the program is still the entry's, `inTerminal` says to wrap it.
struct Launch
{
    QString program;
    QStringList arguments;
    QString workingFolder;
    bool inTerminal = false;
};
// A web address to open (Type=Link).
struct Link
{
    QString url;
};
// A sentence for the person when the entry cannot be started.
struct Refusal
{
    QString sentence;
};
using Plan = std::variant<Launch, Link, Refusal>;

// Plans the launch of an entry whose text is `text`. `findProgram` looks a bare name up
// on PATH (empty: not found), `isRunnable` says whether a program path may be started (a
// regular file the person may execute); tests hand in their own.
Plan plan(const QByteArray &text, const QString &entryPath,
          const std::function<QString(const QString &name)> &findProgram,
          const std::function<bool(const QString &path)> &isRunnable);

// Reads the entry at `entryPath` (at most 1 MiB, a regular file) and plans its launch with
// the PATH of this process.
Plan planFile(const QString &entryPath);

} // namespace DesktopEntry
