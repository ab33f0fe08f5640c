/*
 * Derives the texts, the hash and the source path of a file operation from its kind and payload,
 * and collects the resulting paths of a batch. The texts end up in failure messages and activity
 * entries.
 */
#include "fileops/FileOp.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QHashFunctions>

#include <cerrno>

bool isPermissionError(const FileOpError &error)
{
    return error.code == EACCES || error.code == EPERM;
}

QString FileOp::label() const
{
    switch (kind) {
    case Kind::createFolder: return QStringLiteral("New folder");
    case Kind::rename: return QStringLiteral("Rename");
    case Kind::move: return QStringLiteral("Move");
    case Kind::copy: return QStringLiteral("Copy");
    case Kind::trash: return QStringLiteral("Move to Trash");
    case Kind::setTags: return QStringLiteral("Set tags");
    case Kind::addTags: return QStringLiteral("Add tags");
    case Kind::createFile: return QStringLiteral("New file");
    }
    // Reached only by a value outside the enum; without a default case the compiler can still warn
    // about an unhandled kind.
    return {};
}

// Joins the names as they are; describe() then makes the whole line showable in one pass. A rename
// of /a/x.txt to y.txt gives "x.txt → y.txt".
static QString exactDescription(const FileOp &op)
{
    using Kind = FileOp::Kind;
    const QString arrow = QStringLiteral(" \u2192 ");
    switch (op.kind) {
    case Kind::createFolder:
    case Kind::createFile: return Paths::abbreviatedWithTilde(op.path) + QLatin1Char('/') + op.name;
    case Kind::rename: return itemName(op.path) + arrow + op.name;
    case Kind::move:
    case Kind::copy: return itemName(op.path) + arrow + Paths::abbreviatedWithTilde(op.toFolder);
    case Kind::trash: return Paths::abbreviatedWithTilde(op.path);
    case Kind::setTags:
    case Kind::addTags: return itemName(op.path) + QStringLiteral(": ") + op.tags.join(QStringLiteral(", "));
    }
    return {};
}

QString FileOp::describe() const
{
    return FileNames::shown(exactDescription(*this));
}

std::optional<QString> FileOp::source() const
{
    if (kind == Kind::createFolder || kind == Kind::createFile)
        return std::nullopt;
    return path;
}

// Mixes in each field that the defaulted operator== compares and nothing else, so equal operations
// hash alike.
size_t qHash(const FileOp &op, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, int(op.kind));
    seed = hash(seed, op.path);
    seed = hash(seed, op.name);
    seed = hash(seed, op.toFolder);
    seed = hash(seed, op.tags.size());
    for (const QString &tag : op.tags)
        seed = hash(seed, tag);
    return seed;
}

QStringList OpOutcome::resultPaths() const
{
    QStringList paths;
    for (const auto &[op, path] : done) {
        // An operation may finish without a known place, as a trash through the desktop's file
        // service does.
        if (path)
            paths.append(*path);
    }
    return paths;
}
