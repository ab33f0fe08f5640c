#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QImageReader;
class QPdfDocument;

// Reading pictures small: the one image scaler and PDF page renderer that thumbnails,
// previews and the assistant share. Nothing here keeps state; any thread, blocking.

// The image `reader` is set on, upright (its orientation tag applied) and at most `pixels`
// on its longer side; smaller images keep their size. The decoder scales while it reads
// where it can (PNG row by row, JPEG by DCT), so a large image never exists at full size.
// Nothing when it cannot be decoded or `pixels` is below 1.
std::optional<QImage> readScaledImage(QImageReader &reader, int pixels);
// The same for the file at `path`; nothing when it is not an image (a text file named
// photo.jpg included: the contents decide, not the name).
std::optional<QImage> readScaledImage(const QString &path, int pixels);

// The image's size in pixels as it is shown (a portrait photo stored sideways with an
// orientation tag is taller than wide), read from its header without decoding it.
std::optional<QSize> imagePixelSize(const QString &path);

// `size` scaled down to fit in `pixels` by `pixels` keeping its shape, never below 1 by 1;
// a size that already fits is returned unchanged.
QSize fitInside(QSize size, int pixels);

// Page `page` (from 0) of `document` drawn at exactly `size` pixels on white (pages without
// a background would come out transparent). Nothing when the page cannot be drawn.
std::optional<QImage> renderPdfPage(QPdfDocument &document, int page, QSize size);
