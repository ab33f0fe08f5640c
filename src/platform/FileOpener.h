#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// An application of the desktop that can open files, named by its desktop entry id.
struct DesktopApplication
{
    QString id;   // "org.gnome.eog.desktop"
    QString name; // as the desktop shows it
    bool isDefault = false;

    friend bool operator==(const DesktopApplication &, const DesktopApplication &) = default;
};

// Hands files to the desktop: the application GIO associates with a file's type, or, for a
// program file the person agreed to run, the program itself. Nothing here goes through a
// shell: applications and programs get the path as one argument.
//
// Main thread; every call returns at once (the application starts on its own).
class FileOpener
{
public:
    virtual ~FileOpener() = default;

    // Opens the file with the default application of its type. An error sentence when no
    // application is registered or it could not be started.
    virtual std::optional<QString> openWithDefault(const QString &path) = 0;

    // Runs a program file: a .desktop entry is launched through its Exec line (DesktopEntry;
    // Terminal=true in the terminal of Open in Terminal), an executable file is started
    // directly in its own folder, detached; anything else goes to the application of its type
    // (as for a Windows program). Refuses what programRunRefusal refuses. Only after the
    // person said yes.
    virtual std::optional<QString> run(const QString &path) = 0;

    // The applications registered for a content type ("image/png", "inode/directory"): the
    // default one first, then the others in the desktop's order; entries hidden from menus
    // are left out. Reads the desktop's application cache (GIO keeps it in memory).
    virtual QList<DesktopApplication> applicationsFor(const QString &contentType)
    {
        Q_UNUSED(contentType);
        return {};
    }
    // Every application shown in menus, by name, for "Other Application…".
    virtual QList<DesktopApplication> allApplications() { return {}; }
    // Starts the application with all `paths` as its files (each one argument, as its entry
    // asks for them). An error sentence when it could not be started.
    virtual std::optional<QString> openWith(const QString &applicationId, const QStringList &paths)
    {
        Q_UNUSED(applicationId);
        Q_UNUSED(paths);
        return QStringLiteral("No application can be started here.");
    }

    // The desktop's opener, shared by every pane.
    static FileOpener &system();
};

// Whether opening the file would run code rather than show a document: a .desktop entry, an
// executable file (execute permission and an ELF or "#!" start), or a Windows program (which
// the desktop may hand to an emulator). Reads the first bytes of the file; main thread is
// fine for the one file a person opens.
bool isProgramFile(const QString &path);

// Whether the file is a Windows program: its applications (an emulator) run it rather than
// show it, so opening it with any of them asks first, as running does.
bool isWindowsProgram(const QString &path);

// Why a program file may not run here, as a sentence for the person; none when it may. A
// program on a disk mounted noexec, or one the person may not execute (a .desktop entry
// too: an entry without execute permission is not trusted, as on the desktop). A Windows
// program goes to an application of its type and is not judged here. Reads the disk.
std::optional<QString> programRunRefusal(const QString &path);

// Asks the person whether a program file may run; true runs it. The window installs its
// question (which may hand the file to an application as a document instead, answering
// false); tests answer themselves. Main thread.
using RunConfirmation = std::function<bool(const QString &path)>;

// The one way a file is opened on the person's request (a double-click, Return, Open, the
// palette, the Info tab, the shelf): a document goes to the application of its type; a
// program file that may not run here says why (programRunRefusal), else it runs only when
// `confirm` agrees (none: never). An error sentence, the refusal included; none when it
// opened, ran, or the person declined. Main thread.
std::optional<QString> openOnRequest(const QString &path, FileOpener &opener, const RunConfirmation &confirm);
