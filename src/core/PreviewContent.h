#pragma once

#include "core/CancellationFlag.h"
#include "core/FolderStats.h"
#include "platform/Descriptor.h"

#include <QFuture>
#include <QImage>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

// What the preview panel shows of one item, read off the main thread: pictures scaled while
// they are read (their orientation tag applied), one page of a PDF, the head of a text or
// Markdown file, a frame of a video, the counts of a folder. Nothing here touches a widget;
// every function may run on any thread and blocks on the disk.

enum class PreviewKind { image, pdf, text, markdown, audio, video, folder, other };

struct PreviewRequest
{
    QString path;
    // The longer side of a picture or page, in device pixels.
    int pixels = 1600;
    // The PDF page to draw, from 0; clamped to the document.
    int page = 0;
};

struct PreviewData
{
    PreviewKind kind = PreviewKind::other;
    QString path;
    QString typeName;           // "PNG image", "Folder"
    std::optional<qint64> size; // a file's size; none for a folder
    QImage image;               // image; the drawn page of a PDF; a video's frame (may be null)
    int page = 0;
    int pageCount = 0;
    QString text;               // text and Markdown: at most textLimit bytes of the file
    bool textTruncated = false; // the file is longer than what `text` holds
    // folder: none while it is still counted (the first of a folder load's two results)
    std::optional<FolderStats> folder;
    // Why the item cannot be shown, one sentence; the panel then shows the item's facts.
    QString problem;
    // audio and video: the file opened and checked for the player (see MediaSource), which
    // reads from it, never from the path.
    std::shared_ptr<Descriptor> media;
};

namespace PreviewContent {

// Text beyond this many bytes is not read.
constexpr qint64 textLimit = 1024 * 1024;
// A folder's count stops at this many entries or after this many seconds (then "more than").
constexpr qint64 folderEntryLimit = 1'000'000;
constexpr double folderTimeLimit = 60;

// The item's kind, type and size from its facts and its contents' type. A link is followed;
// FIFOs, devices and sockets are `other` and never opened. A package is a file here.
PreviewData describe(const QString &path);

// At most `limit` bytes from the start of the regular file at `path` (opened without
// blocking, so a FIFO put there meanwhile never hangs the read); `truncated` says whether
// more follows. None when it is not a regular file or cannot be read.
std::optional<QByteArray> readHead(const QString &path, qint64 limit, bool *truncated = nullptr);

// Everything the panel shows of the item; a folder is counted here, stopping when `flag` is
// set (the counts then say `truncated`).
PreviewData load(const PreviewRequest &request, const CancellationFlag &flag);

// load() on the thread pool. A folder's load yields two results: at once its description
// (`folder` none), then its counts. Cancelling the future stops the count at its next entry.
QFuture<PreviewData> start(const PreviewRequest &request);

// "12 items, 4.5 MB"; "More than 1,000,000 items, …" when the count stopped early.
QString folderSummary(const FolderStats &stats);

} // namespace PreviewContent

Q_DECLARE_METATYPE(PreviewData)
