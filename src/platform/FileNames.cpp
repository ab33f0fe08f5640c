#include "platform/FileNames.h"

#include <algorithm>

namespace FileNames {
namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` (1 … 4), or 0 when the byte there starts
// none: overlong forms, encoded surrogates and values past U+10FFFF are not UTF-8.
qsizetype sequenceLength(const unsigned char *at, qsizetype left)
{
    const unsigned char first = at[0];
    if (first < 0x80)
        return 1;
    if (first >= 0xC2 && first <= 0xDF)
        return left >= 2 && isContinuation(at[1]) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        if (left < 3 || !isContinuation(at[1]) || !isContinuation(at[2]))
            return 0;
        if ((first == 0xE0 && at[1] < 0xA0) || (first == 0xED && at[1] > 0x9F))
            return 0;
        return 3;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        if (left < 4 || !isContinuation(at[1]) || !isContinuation(at[2]) || !isContinuation(at[3]))
            return 0;
        if ((first == 0xF0 && at[1] < 0x90) || (first == 0xF4 && at[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isEscape(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool keptInPercentEncoding(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray percentDecoded(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

} // namespace

QString fromKernel(QByteArrayView bytes)
{
    // Nearly every name is valid UTF-8: Qt's vectorised decoder. It would drop a leading
    // byte-order mark, which is part of a name like any other character.
    if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = sequenceLength(data + i, bytes.size() - i);
        if (length == 0) {
            text += QChar(char16_t(escapeBase + data[i]));
            ++i;
            continue;
        }
        char32_t c = length == 1 ? data[i] : data[i] & (0x7F >> length);
        for (qsizetype k = 1; k < length; ++k)
            c = (c << 6) | (data[i + k] & 0x3F);
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
        i += length;
    }
    return text;
}

QByteArray toKernel(QStringView text)
{
    bool plain = true;
    for (const QChar c : text) {
        if (isSurrogate(c.unicode())) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (isEscape(unit)) {
            bytes += char(unit - escapeBase);
        } else if (isSurrogate(unit)) {
            appendUtf8(bytes, 0xFFFD); // a lone surrogate no name decoding makes
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

bool isEscapedByte(QStringView text, qsizetype at)
{
    // The low half of a character past U+FFFF can be U+DC80…U+DCFF too (💀 is U+D83D U+DC80):
    // only a lone one stands for a byte.
    return isEscape(text[at].unicode()) && (at == 0 || !QChar::isHighSurrogate(text[at - 1].unicode()));
}

bool hasEscapedBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapedByte(text, i))
            return true;
    }
    return false;
}

QString shown(const QString &text)
{
    // Control characters as their visible pictures (a newline as ␊), as terminals and other
    // file managers show them: a name never breaks its row or hides what it holds.
    const auto isControl = [](char16_t c) { return c < 0x20 || c == 0x7F; };
    const bool controls = std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return isControl(c.unicode()); });
    if (!controls && !hasEscapedBytes(text))
        return text;
    QString result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isEscapedByte(text, i))
            result[i] = QChar::ReplacementCharacter;
        else if (c == 0x7F)
            result[i] = QChar(0x2421);
        else if (isControl(c))
            result[i] = QChar(0x2400 + c);
    }
    return result;
}

QByteArray percentEncoded(QStringView path, QByteArrayView alsoKept)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = toKernel(path);
    QByteArray encoded;
    encoded.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptInPercentEncoding(byte) || (byte < 0x80 && alsoKept.contains(c))) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

QString fromPercentEncoded(QByteArrayView text)
{
    return fromKernel(percentDecoded(text));
}

QByteArray fileUri(QStringView path, QByteArrayView alsoKept)
{
    return "file://" + percentEncoded(path, alsoKept);
}

std::optional<QString> pathOfFileUri(QByteArrayView uri)
{
    if (uri.size() < 5 || qstrnicmp(uri.data(), "file:", 5) != 0)
        return std::nullopt;
    QByteArrayView rest = uri.sliced(5);
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return std::nullopt;
        const QByteArrayView host = rest.first(slash);
        if (!host.isEmpty() && qstrnicmp(host.data(), host.size(), "localhost", 9) != 0)
            return std::nullopt;
        rest = rest.sliced(slash);
    }
    if (!rest.startsWith('/'))
        return std::nullopt;
    // A query or fragment is no part of a local path; "#" and "?" in names come encoded.
    qsizetype end = rest.size();
    for (const char stop : {'?', '#'}) {
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            end = std::min(end, at);
    }
    return fromPercentEncoded(rest.first(end));
}

} // namespace FileNames
