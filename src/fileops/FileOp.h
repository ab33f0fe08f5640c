#pragma once

#include "fileops/TreeManifest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The plain values every change to files passes through. Items are absolute local paths.

// The error of file operations: a finished sentence for the person. `code` is the errno
// value when the system refused (0 for Velto's own messages), so callers can tell a
// permission refusal (EACCES, EPERM) from other failures.
struct FileOpError
{
    QString message;
    int code = 0;

    QString description() const { return message; }
    friend bool operator==(const FileOpError &, const FileOpError &) = default;
};

// Whether the system refused for lack of permission (EACCES or EPERM).
bool isPermissionError(const FileOpError &error);

// One operation a command, a drag or the assistant asks for.
struct FileOp
{
    // The order is the case index used by hashing.
    enum class Kind { createFolder, rename, move, copy, trash, setTags, addTags, createFile };

    Kind kind = Kind::trash;
    QString path;     // the item; the parent folder for createFolder and createFile
    QString name;     // createFolder's and createFile's name, rename's newName
    QString toFolder; // move and copy
    QStringList tags; // setTags, addTags

    static FileOp createFolder(const QString &parent, const QString &name) { return {Kind::createFolder, parent, name, {}, {}}; }
    static FileOp rename(const QString &item, const QString &newName) { return {Kind::rename, item, newName, {}, {}}; }
    static FileOp move(const QString &item, const QString &toFolder) { return {Kind::move, item, {}, toFolder, {}}; }
    static FileOp copy(const QString &item, const QString &toFolder) { return {Kind::copy, item, {}, toFolder, {}}; }
    static FileOp trash(const QString &item) { return {Kind::trash, item, {}, {}, {}}; }
    static FileOp setTags(const QString &item, const QStringList &tags) { return {Kind::setTags, item, {}, {}, tags}; }
    static FileOp addTags(const QString &item, const QStringList &tags) { return {Kind::addTags, item, {}, {}, tags}; }
    // An empty file at the first free name from `name` on ("untitled 2.txt" when taken).
    static FileOp createFile(const QString &parent, const QString &name) { return {Kind::createFile, parent, name, {}, {}}; }

    // "New folder", "Rename", "Move", "Copy", "Move to Trash", "Set tags", "Add tags", "New file".
    QString label() const;
    // One line for logs and failure lists; the home folder shows as "~", and bytes of a
    // name that are not UTF-8 as U+FFFD.
    QString describe() const;
    // The item the operation works on; none for createFolder and createFile.
    std::optional<QString> source() const;

    // Same case and equal payload; tags compared in order.
    friend bool operator==(const FileOp &, const FileOp &) = default;
};

// Case index, then each payload field in declaration order (a tag list: count, then tags).
size_t qHash(const FileOp &op, size_t seed = 0);

// One step that reverses part of an operation. Never deletes: it moves items back or to
// the Trash.
struct UndoStep
{
    enum class Kind { moveBack, removeCreated, removeIfUnchanged, restoreTags };

    Kind kind = Kind::moveBack;
    QString path;     // moveBack's `current`; the item for the others
    QString original; // moveBack only
    TreeManifest manifest; // removeIfUnchanged only
    std::optional<QByteArray> tags; // restoreTags: the exact earlier "user.xdg.tags"; none when it had none
    std::optional<FileIdentity> identity; // moveBack: who was moved; nothing else is moved back

    static UndoStep moveBack(const QString &current, const QString &original,
                             const std::optional<FileIdentity> &identity = std::nullopt)
    {
        return {Kind::moveBack, current, original, {}, {}, identity};
    }
    static UndoStep removeCreated(const QString &item) { return {Kind::removeCreated, item, {}, {}, {}, {}}; }
    static UndoStep removeIfUnchanged(const QString &item, const TreeManifest &manifest)
    {
        return {Kind::removeIfUnchanged, item, {}, manifest, {}, {}};
    }
    static UndoStep restoreTags(const QString &item, const std::optional<QByteArray> &attribute)
    {
        return {Kind::restoreTags, item, {}, {}, attribute, {}};
    }

    friend bool operator==(const UndoStep &, const UndoStep &) = default;
};

// One undoable action as the Edit menu shows it; steps in the order the changes were made.
struct UndoGroup
{
    QString label;
    QList<UndoStep> steps;

    friend bool operator==(const UndoGroup &, const UndoGroup &) = default;
};

// The result of a batch. Operations appear as performed (rewritten through earlier
// renames, moves and trashes of the batch), in the order they finished.
struct OpOutcome
{
    QList<std::pair<FileOp, std::optional<QString>>> done;
    QList<std::pair<FileOp, QString>> failed;
    // An all-or-nothing batch stopped at a failure and put back what it had done before it.
    bool reversed = false;

    // The resulting items of `done`, in order, skipping those without one.
    QStringList resultPaths() const;
};
