#include "fileops/FileOp.h"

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
    return {};
}

QString FileOp::describe() const
{
    const QString arrow = QStringLiteral(" \u2192 ");
    switch (kind) {
    case Kind::createFolder:
    case Kind::createFile: return Paths::abbreviatedWithTilde(path) + QLatin1Char('/') + name;
    case Kind::rename: return itemName(path) + arrow + name;
    case Kind::move:
    case Kind::copy: return itemName(path) + arrow + Paths::abbreviatedWithTilde(toFolder);
    case Kind::trash: return Paths::abbreviatedWithTilde(path);
    case Kind::setTags:
    case Kind::addTags: return itemName(path) + QStringLiteral(": ") + tags.join(QStringLiteral(", "));
    }
    return {};
}

std::optional<QString> FileOp::source() const
{
    if (kind == Kind::createFolder || kind == Kind::createFile)
        return std::nullopt;
    return path;
}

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
        if (path)
            paths.append(*path);
    }
    return paths;
}
