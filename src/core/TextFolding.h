#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// Case and accent folding used for plain words, the c/d flags and file contents: "Café"
// and "CAFE" both become "cafe" (compatibility decomposition, marks dropped, case folded).
// Any thread.
QString foldForSearch(const QString &text, bool ignoreCase = true, bool ignoreAccents = true);

// A word as searches look for it: folded by foldForSearch, kept both as text and as UTF-8.
struct FoldedWord
{
    explicit FoldedWord(const QString &foldedText);

    QString text;
    QByteArray utf8;
    bool ascii = true;
};

// `text` without its leading and trailing spaces and tabs; unlike QString::trimmed, line
// breaks and other white space stay.
QString trimmedSpacesAndTabs(const QString &text);

// Whether every byte is below 0x80.
bool isAscii(std::string_view bytes);

// Where `lowerWord` (ASCII, lower case, not empty) first occurs in `bytes` at or after `from`,
// ASCII letters matching either case; -1 when nowhere. Compares 16 positions per step.
qsizetype findIgnoringAsciiCase(std::string_view bytes, std::string_view lowerWord, qsizetype from = 0);

// `utf8` folded as foldForSearch folds its decoded text, as UTF-8, into `out` (replaced):
// ASCII bytes are lower-cased where they stand; each run of other bytes is decoded, folded and
// encoded on its own. Decomposition and case folding go character by character, and marks
// that follow an ASCII letter stay together inside their run, so the result equals folding
// the whole text at once.
void foldUtf8ForSearch(std::string_view utf8, std::string &out);

// Whether folding `utf8` as foldUtf8ForSearch does could put ASCII where its bytes have none:
// some character outside ASCII folds to ASCII ("é" to "e", "ﬃ" to "ffi") or to nothing (a
// combining mark, which joins the ASCII around it). When it cannot, an ASCII word is in the
// folded text exactly when a case-blind search of the raw bytes finds it. Bytes that are not
// UTF-8 count as the replacement character, which folds to itself.
bool mayFoldToAscii(std::string_view utf8);
