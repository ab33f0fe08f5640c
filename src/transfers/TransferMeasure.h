#pragma once

#include <QFuture>
#include <QStringList>

#include <memory>

class QThreadPool;
class TransferControl;

// What a transfer is measured in before it starts.
struct FilesAndBytes
{
    qint64 bytes = 0;
    int files = 0;

    friend bool operator==(const FilesAndBytes &, const FilesAndBytes &) = default;
};

// Adds up the regular files at and under `paths` and their sizes. An item chosen directly
// counts itself when it is a regular file or a symbolic link (the link's own size, never
// followed); a folder's whole tree is walked with hidden items, and inside it only regular
// files count (links are neither followed nor counted). Unreadable items count zero.
// With a control, a cancel stops the count early with the totals so far.
// Blocking: call it on a worker thread (folders are walked by several threads at once).
FilesAndBytes countFilesAndBytes(const QStringList &paths, const TransferControl *control = nullptr);

// The totals of a job's sources, counted on `pool`. Zeros at once when a source lies on a
// network file system: such jobs are not walked twice. Called on the main thread.
QFuture<FilesAndBytes> measureSources(const QStringList &sources, std::shared_ptr<TransferControl> control,
                                      QThreadPool *pool);
