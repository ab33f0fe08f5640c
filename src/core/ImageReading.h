#pragma once

#include "core/SvgLinks.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QImageReader;
class QPdfDocument;

// Reading pictures small: the one image scaler and PDF page renderer that thumbnails,
// previews and the assistant share. Nothing here keeps state; any thread, blocking.
// Files are read by their exact name (FileNames), opened without blocking and only when
// they are regular files, and SVGs are drawn only after svgWithoutOutsideFiles, so no
// picture makes the reader wait on a FIFO or draw another file than the one asked for.

// The image `reader` is set on, upright (its orientation tag applied) and at most `pixels`
// on its longer side; smaller images keep their size. The decoder scales while it reads
// where it can (PNG row by row, JPEG by DCT), so a large image never exists at full size.
// Nothing when it cannot be decoded or `pixels` is below 1.
std::optional<QImage> readScaledImage(QImageReader &reader, int pixels);
// The same for the open regular file `fd`, read from its start (the descriptor stays open
// and its offset moves); `formatHint` (a suffix such as "svg") is used only when the
// contents name no format. Nothing when it is not an image.
std::optional<QImage> readScaledImage(int fd, int pixels, LinkedImages linked, const QByteArray &formatHint = {});
// The same for the file at `path`; nothing when it is not a regular file or not an image (a
// text file named photo.jpg included: the contents decide, not the name).
std::optional<QImage> readScaledImage(const QString &path, int pixels, LinkedImages linked = LinkedImages::embedded);

// The image's size in pixels as it is shown (a portrait photo stored sideways with an
// orientation tag is taller than wide), read from its header without decoding it.
std::optional<QSize> imagePixelSize(int fd, const QByteArray &formatHint = {});
std::optional<QSize> imagePixelSize(const QString &path);

// `size` scaled down to fit in `pixels` by `pixels` keeping its shape, never below 1 by 1;
// a size that already fits is returned unchanged.
QSize fitInside(QSize size, int pixels);

// Page `page` (from 0) of `document` drawn at exactly `size` pixels on white (pages without
// a background would come out transparent). Nothing when the page cannot be drawn.
std::optional<QImage> renderPdfPage(QPdfDocument &document, int page, QSize size);
