#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Pictures of text for the text-recognition checks, made here instead of shipped: black
// bold monospaced text of 34 pixels on a white 520 × 120 image, and PDFs whose pages are
// nothing but such pictures (no text layer). Need a QGuiApplication (fonts); main thread.

QImage selfTestTextImage(const QString &text);

// Writes a PDF with one page per image, each page the image's size in points; a null image
// gives an empty page. Returns whether the file was written.
bool writeImageOnlyPdf(const QString &path, const QList<QImage> &pages);
