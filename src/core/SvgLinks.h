#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An SVG may draw pictures from other files (<image xlink:href="/some/file">), and Qt's
// renderer opens such a file by its name while it parses: a FIFO named there would block
// the reading thread for good, and a picture linked from a private folder would end up in
// what is drawn. So no SVG reaches the renderer as it came: it is rewritten first, with every
// linked picture either read here and put inside as data or left out.

// What becomes of the pictures an SVG links to.
enum class LinkedImages {
    embedded, // read into the SVG when the link names a regular file (opened without
              // blocking) of at most 16 MiB in a raster format; anything else is left out
    leftOut,  // never read: the SVG is drawn without them (what the assistant sees)
};

// `svg` (an SVG document, or one compressed with gzip as .svgz files are) rewritten so that
// drawing it opens no other file: links are handled as `linked` says, relative ones against
// `folder` (the SVG's own folder; empty: they are left out); pictures inside as data that are
// SVGs themselves are rewritten the same way (three levels deep, deeper ones left out); the
// document type declaration with its entities is dropped, entities being expanded already.
// Nothing when the document is not well-formed XML or unpacks to more than 64 MiB. Pure but
// for the reads of linked files; any thread.
std::optional<QByteArray> svgWithoutOutsideFiles(const QByteArray &svg, LinkedImages linked, const QString &folder);

// Whether Qt reads a picture of `format` (what QImageReader::format() says) with its SVG
// renderer: such data goes through svgWithoutOutsideFiles first.
bool isSvgFormat(const QByteArray &format);
