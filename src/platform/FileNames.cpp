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

namespace {

// An invisible format character (Unicode's category Cf): bidirectional controls (U+202A…
// U+202E, U+2066…U+2069, U+061C), zero-width spaces, joiners and marks (U+200B…U+200F), word
// joiners and invisible operators (U+2060…U+2064), U+FEFF, soft hyphens, tag characters.
// Such a character can make a name read as another.
bool isInvisibleFormat(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format;
}

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

// Emoji that a zero-width joiner binds into one picture (👨‍👩‍👧, ❤️‍🔥): there it hides nothing.
bool joinsEmoji(char32_t c)
{
    return c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F;
}

// The code point at `at` (a whole surrogate pair, else the code unit) and its length.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(at + 1)), 2};
    return {c.unicode(), 1};
}

char32_t codePointBefore(QStringView text, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), text.at(at - 1));
    return text.at(at - 1).unicode();
}

} // namespace

QString shown(const QString &text)
{
    // Control characters as their visible pictures (a newline as ␊), as terminals and other
    // file managers show them: a name never breaks its row or hides what it holds. Format
    // characters (a right-to-left override, a zero-width space) would make a name read as
    // another ("backup\u202Etxt.sh" as "backuphs.txt"): they show as their code, "[U+202E]".
    // Most names hold none of these, and are returned as they are.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return isControl(u) || QChar::isSurrogate(u) || (u >= 0xAD && QChar::category(u) == QChar::Other_Format);
    });
    if (plain)
        return text;
    QString result;
    bool changed = false;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, length] = codePointAt(text, i);
        if (length == 1 && isEscapedByte(text, i)) {
            result += QChar::ReplacementCharacter;
            changed = true;
        } else if (c == 0x7F) {
            result += QChar(0x2421);
            changed = true;
        } else if (isControl(c)) {
            result += QChar(char16_t(0x2400 + c));
            changed = true;
        } else if (isInvisibleFormat(c)
                   && !(c == 0x200D && joinsEmoji(codePointBefore(text, i))
                        && i + 1 < text.size() && joinsEmoji(codePointAt(text, i + 1).first))) {
            result += QStringLiteral("[U+%1]").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
            changed = true;
        } else {
            result += QStringView(text).mid(i, length);
        }
        i += length;
    }
    return changed ? result : text;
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
