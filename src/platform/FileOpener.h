#pragma once

#include <QString>

#include <functional>
#include <optional>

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

    // Runs a program file: a .desktop entry is launched as its entry says, an executable
    // file is started directly in its own folder, anything else goes to the application of
    // its type (as for a Windows program). Only after the person said yes.
    virtual std::optional<QString> run(const QString &path) = 0;

    // The desktop's opener, shared by every pane.
    static FileOpener &system();
};

// Whether opening the file would run code rather than show a document: a .desktop entry, an
// executable file (execute permission and an ELF or "#!" start), or a Windows program (which
// the desktop may hand to an emulator). Reads the first bytes of the file; main thread is
// fine for the one file a person opens.
bool isProgramFile(const QString &path);

// Asks the person whether a program file may run; true runs it. The views install a dialog;
// tests answer themselves. Main thread.
using RunConfirmation = std::function<bool(const QString &path)>;
