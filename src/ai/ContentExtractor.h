#pragma once

#include "core/CancellationFlag.h"

#include <QByteArray>
#include <QFuture>
#include <QMimeType>
#include <QString>

#include <optional>
#include <variant>

class QThreadPool;

// Reads files for the AI: the assistant's read_file tool, the one-shot summary and the
// "Copy Text (OCR)" command. Given a file and a character limit it decides what the file
// is and gives its text (plain text, source code, PDF text with page markers, rich
// documents), a small JPEG of an image, a refusal for private files, or one short sentence
// why the file cannot be read. Whether contents may be read at all is the callers' setting
// to check; privacy is checked here, for the path as named and where its links lead.
//
// Files are never read whole: a plain file is read up to max(4096, 4 × limit) bytes (100,000
// characters with the usual limit of 12,000 cost 48,000 bytes), PDF pages stop once the
// limit is passed, at most 20 scanned pages are recognised, and images leave at most 1024
// pixels on the longer side. A character is what a person counts as one (CharacterLimit.h).
//
// Every reader reads one file opened as ReadableFile opens it: by its exact name, without
// blocking, only a regular file, judged by where it really lies and by whether it holds a
// private key; a text that turns out to hold a private key is refused too.
//
// Threads: extract and searchableText block (file reads, PDF parsing, text
// recognition, LibreOffice for rich documents) and may run on any thread but the main one;
// the …InBackground forms run them on the extractor's own pool (two threads, so a long
// recognition never holds up folder listings), each under a time limit (runWithin): a read
// that hangs where no flag reaches frees its pool thread when the time is up (the answer is
// Unsupported "Reading the file took too long") or when the future is cancelled (no result;
// the work stops at its next page or read). The namespace keeps no state.
namespace ContentExtractor {

// The file's text, cut to the limit; `truncated` when something was cut off.
struct Text
{
    QString text;
    bool truncated = false;
    bool operator==(const Text &) const = default;
};
// An image, as a JPEG of at most 1024 pixels on its longer side (no metadata kept).
struct Image
{
    QByteArray data;
    QString mime; // always "image/jpeg"
    bool operator==(const Image &) const = default;
};
// The file is private; `message` is refusalMessage().
struct Refused
{
    QString message;
    bool operator==(const Refused &) const = default;
};
// The file cannot be read; `message` says why in a few words ("File not found").
struct Unsupported
{
    QString message;
    bool operator==(const Unsupported &) const = default;
};
using Result = std::variant<Text, Image, Refused, Unsupported>;

constexpr int visionPixels = 1024;      // the JPEG for a vision model
constexpr int recognitionPixels = 3072; // the copy that text recognition reads
constexpr int maxRecognizedPages = 20;  // scanned PDF pages recognised at most
constexpr int binaryProbeBytes = 4096;  // a zero byte in these makes a file binary

QString refusalMessage(); // "Velto never sends keys, credentials or secret files to the AI."

// What the file at `path` holds, for the AI. A limit below 1 counts as 1. Never fails:
// every problem is a Refused or Unsupported value. With `cancel` set, the answer is
// Unsupported "Cancelled".
Result extract(const QString &path, int limit, const CancellationFlag *cancel = nullptr);

// The text of a PDF (its pages' text, else the recognised text of its first 20 pages) or
// of an image (recognised in a copy of at most 3072 pixels), at most `limit` characters;
// nothing for private files, other kinds of file, no text or cancellation.
std::optional<QString> searchableText(const QString &path, int limit, const CancellationFlag *cancel = nullptr);

// Whether "Copy Text (OCR)" is offered: the name says image or PDF and the path is not
// private. Never touches the disk (the menu is built on the main thread); where links lead
// is judged off the main thread by searchableText, which refuses a link to a private file.
bool canExtract(const QString &path);

// Whether content of `type` is read as text without the binary test: plain text, source
// code, JSON and XML. No type is not text-like.
bool isTextLike(const std::optional<QMimeType> &type);

// The image in the open regular file `fd` upright, at most `pixels` on its longer side, as
// JPEG at quality 80 on white (transparency has no place in a JPEG); an SVG is drawn without
// the pictures it links to. Nothing when it is not an image. Leaves the privacy check to
// the caller (ReadableFile).
std::optional<QByteArray> jpegThumbnail(int fd, int pixels, const QByteArray &formatHint = {});
// The same for the regular file at `path`, opened by its exact name without blocking.
std::optional<QByteArray> jpegThumbnail(const QString &path, int pixels);

// The pool the …InBackground forms use.
QThreadPool &pool();
// The longest an extraction in the background may take: longer than LibreOffice's own two
// minutes and than recognising 20 scanned pages.
constexpr int defaultTimeLimitMs = 180 * 1000;
QFuture<Result> extractInBackground(const QString &path, int limit, int timeLimitMs = defaultTimeLimitMs);
QFuture<std::optional<QString>> searchableTextInBackground(const QString &path, int limit,
                                                           int timeLimitMs = defaultTimeLimitMs);

} // namespace ContentExtractor
