#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// To the kernel a file name is bytes; to Qt it is a QString. Every name and path that
// crosses between the two goes through this one reversible mapping, so an item's path
// always reaches exactly the item that was listed:
// - bytes that are valid UTF-8 become the characters they encode;
// - every other byte 0xXY (always 0x80 or above) becomes the lone code unit U+DCXY, which
//   UTF-8 never produces (Python's "surrogateescape" for file names);
// - going back, each lone U+DC80…U+DCFF becomes its byte again, everything else UTF-8.
// toKernel(fromKernel(b)) == b for every b, and fromKernel(toKernel(s)) == s for every s
// that fromKernel made. QFile::encodeName/decodeName lose such bytes and are not used for
// file names. Pure functions; any thread.
namespace FileNames {

QString fromKernel(QByteArrayView bytes);
QByteArray toKernel(QStringView text);
inline QByteArray toKernel(const QString &text) { return toKernel(QStringView(text)); }

// Whether `text` holds a byte that is not UTF-8 (a lone U+DC80…U+DCFF).
bool hasEscapedBytes(QStringView text);
// Whether the code unit at `at` stands for such a byte: U+DC80…U+DCFF that is not the low
// half of a surrogate pair (U+1F480…U+1F4FF and every other character whose low half falls
// there are characters, not bytes).
bool isEscapedByte(QStringView text, qsizetype at);

// For people: each such byte as U+FFFD, each control character as its picture (a newline as
// ␊), each invisible format character (Cf: U+202E, U+200B …) as "[U+202E]". Never a path.
QString shown(const QString &text);

// The exact bytes of `path`, percent-encoded except for letters, digits, "-._~" and "/"
// (.trashinfo files and file URIs carry names this way), and the ASCII characters of
// `alsoKept`.
QByteArray percentEncoded(QStringView path, QByteArrayView alsoKept = {});
// The reverse: "%XY" become bytes, which go through fromKernel.
QString fromPercentEncoded(QByteArrayView text);

// "file://" and the percent-encoded path: text/uri-list and the desktop's copied-files
// formats carry items so. `alsoKept` as for percentEncoded.
QByteArray fileUri(QStringView path, QByteArrayView alsoKept = {});
// The local path a "file:" URI names ("file:///p", "file://localhost/p"); nothing for other
// URIs, other hosts and relative paths.
std::optional<QString> pathOfFileUri(QByteArrayView uri);

} // namespace FileNames
