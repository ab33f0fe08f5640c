#pragma once

#include "core/CancellationFlag.h"

#include <QImage>
#include <QString>

#include <optional>

// Text recognition on this computer, through Tesseract with the English data Debian ships
// (tesseract-ocr-eng). Nothing here talks to the AI. Everything blocks the calling thread,
// so call it from a worker, never from the main thread; several threads may recognise at
// once. Each thread keeps one engine of its own (an engine may not be shared between
// threads; making one costs about a tenth of a second), freed when the thread ends.
//
// A `cancel` flag (may be null) is polled while a picture is read and between PDF pages;
// once set, the call returns nothing as soon as it notices.
namespace TextRecognizer {

// Where the engine's data is: $TESSDATA_PREFIX when set, else Debian's folder.
QString dataFolder();

// The text in `image`: one line per line of text found, top to bottom, the whole trimmed.
// Words the engine is unsure of (below 60 of 100) are left out, so a photo without text
// gives nothing rather than stray letters. Nothing when no text was found, the engine
// cannot start or the call was cancelled.
std::optional<QString> recognizeText(const QImage &image, const CancellationFlag *cancel = nullptr);

// The text of the image file at `path`, read upright and at most `pixels` on its longer
// side (3072 is what callers use). The file is read as ReadableFile opens it: nothing for a
// private file (as named, where its links lead, where it really lies, a key inside), a file
// that is not a regular file or not an image, or no text.
std::optional<QString> imageText(const QString &path, int pixels, const CancellationFlag *cancel = nullptr);

// The text of a scanned PDF: its first `maxPages` pages, each rendered so that its longer
// side is about 2200 pixels (never enlarged more than twice), recognised in order. A page
// with text adds "\n--- page N (OCR) ---\n" and its text (N counts from 1); a page without
// size or text adds nothing. Stops once `maxChars` characters are collected; the result is
// trimmed and cut to `maxChars`. Nothing for a private file (as for imageText), a file that
// is not a PDF, or no text at all.
std::optional<QString> ocrPDF(const QString &path, int maxChars, int maxPages, const CancellationFlag *cancel = nullptr);

} // namespace TextRecognizer
