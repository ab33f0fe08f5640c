#include "core/TextFolding.h"

#include <QHash>

#include <atomic>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isAsciiLetter(unsigned char c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// The bit that folds an ASCII letter's case, for the byte `c` of a lower-case word.
unsigned char caseBit(unsigned char c)
{
    return isAsciiLetter(c) ? 0x20 : 0;
}

bool equalIgnoringAsciiCase(const char *bytes, std::string_view lowerWord)
{
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        const auto c = static_cast<unsigned char>(lowerWord[i]);
        if ((static_cast<unsigned char>(bytes[i]) | caseBit(c)) != c)
            return false;
    }
    return true;
}

// The folded UTF-8 of one run of non-ASCII bytes. Short runs repeat (accents, dashes,
// quotes, symbols), so each thread remembers a few thousand of them.
const QByteArray &foldedRun(std::string_view run)
{
    thread_local QHash<QByteArray, QByteArray> cache;
    const QByteArray key = QByteArray::fromRawData(run.data(), qsizetype(run.size()));
    if (run.size() <= 16) {
        const auto it = cache.constFind(key);
        if (it != cache.cend())
            return *it;
        if (cache.size() > 4096)
            cache.clear();
        return *cache.insert(QByteArray(run.data(), qsizetype(run.size())), foldForSearch(QString::fromUtf8(key)).toUtf8());
    }
    thread_local QByteArray longRun;
    longRun = foldForSearch(QString::fromUtf8(key)).toUtf8();
    return longRun;
}

} // namespace

QString foldForSearch(const QString &text, bool ignoreCase, bool ignoreAccents)
{
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return ignoreCase ? text.toLower() : text;
    QString result;
    if (ignoreAccents) {
        const QString decomposed = text.normalized(QString::NormalizationForm_KD);
        result.reserve(decomposed.size());
        for (const QChar c : decomposed) {
            if (c.category() != QChar::Mark_NonSpacing)
                result.append(c);
        }
    } else {
        result = text.normalized(QString::NormalizationForm_C);
    }
    return ignoreCase ? result.toCaseFolded() : result;
}

FoldedWord::FoldedWord(const QString &foldedText)
    : text(foldedText), utf8(foldedText.toUtf8()), ascii(::isAscii(std::string_view(utf8.constData(), size_t(utf8.size()))))
{
}

bool isAscii(std::string_view bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    // Every searched text that holds no hit is checked whole: 64 bytes a step, one test each.
#if defined(__SSE2__)
    for (; end - p >= 64; p += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0)
            return false;
    }
#endif
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

qsizetype findIgnoringAsciiCase(std::string_view bytes, std::string_view lowerWord, qsizetype from)
{
    const auto n = qsizetype(bytes.size());
    const auto m = qsizetype(lowerWord.size());
    if (m == 0)
        return from <= n ? from : -1;
    const char *data = bytes.data();
    const auto first = static_cast<unsigned char>(lowerWord.front());
    const auto last = static_cast<unsigned char>(lowerWord.back());
    qsizetype i = from;
#if defined(__SSE2__)
    // Candidates are the positions where both the word's first and last byte fit; only those
    // are compared in full.
    const __m128i firstBit = _mm_set1_epi8(char(caseBit(first)));
    const __m128i firstByte = _mm_set1_epi8(char(first));
    const __m128i lastBit = _mm_set1_epi8(char(caseBit(last)));
    const __m128i lastByte = _mm_set1_epi8(char(last));
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m - 1));
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBit), firstByte),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, lastBit), lastByte));
        for (unsigned bits = unsigned(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
            const qsizetype at = i + __builtin_ctz(bits);
            if (m <= 2 || equalIgnoringAsciiCase(data + at + 1, lowerWord.substr(1, size_t(m - 2))))
                return at;
        }
    }
#endif
    for (; i + m <= n; ++i) {
        if ((static_cast<unsigned char>(data[i]) | caseBit(first)) == first && equalIgnoringAsciiCase(data + i, lowerWord))
            return i;
    }
    return -1;
}

namespace {

// The first byte at or after `p` that is not ASCII, or `end`.
const char *asciiEnd(const char *p, const char *end)
{
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (const quint64 high = word & 0x8080808080808080ULL)
            return p + __builtin_ctzll(high) / 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

// The code point of the valid UTF-8 sequence at `p` and its length; length 0 when none
// starts there (the same rules as a strict decoder: no overlong forms, no surrogates).
std::pair<char32_t, int> decodeUtf8(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    int length;
    unsigned char low = 0x80, high = 0xbf;
    char32_t cp;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        cp = lead & 0x0f;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return {0, 0};
    }
    if (end - p < length)
        return {0, 0};
    for (int k = 1; k < length; ++k) {
        const unsigned char c = p[k];
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf))
            return {0, 0};
        cp = (cp << 6) | (c & 0x3f);
    }
    return {cp, length};
}

// Per code point, once for the process: 1 when it folds to something without ASCII, 2 when
// it folds to ASCII or to nothing, 0 not yet known. Folding is the same on every thread, so
// two threads that fill one entry at once write the same value.
std::atomic<unsigned char> foldsToAscii[0x110000];

bool codePointMayFoldToAscii(char32_t cp)
{
    unsigned char known = foldsToAscii[cp].load(std::memory_order_relaxed);
    if (known == 0) {
        const QString folded = foldForSearch(QString::fromUcs4(&cp, 1));
        bool ascii = folded.isEmpty();
        for (const QChar c : folded)
            ascii = ascii || c.unicode() < 0x80;
        known = ascii ? 2 : 1;
        foldsToAscii[cp].store(known, std::memory_order_relaxed);
    }
    return known == 2;
}

} // namespace

bool mayFoldToAscii(std::string_view utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p < end) {
        p = reinterpret_cast<const unsigned char *>(asciiEnd(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(end)));
        if (p == end)
            break;
        // A byte that starts no valid sequence is a replacement character (not ASCII); the
        // next byte is looked at again, so no character a decoder would find is passed over.
        const auto [cp, length] = decodeUtf8(p, end);
        if (length == 0) {
            ++p;
            continue;
        }
        if (codePointMayFoldToAscii(cp))
            return true;
        p += length;
    }
    return false;
}

void foldUtf8ForSearch(std::string_view utf8, std::string &out)
{
    out.clear();
    out.reserve(utf8.size() + utf8.size() / 8);
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        const char *run = p;
        p = asciiEnd(p, end);
        const size_t at = out.size();
        out.append(run, size_t(p - run));
        for (char *c = out.data() + at, *stop = out.data() + out.size(); c < stop; ++c)
            *c = char(*c + (static_cast<unsigned char>(*c - 'A') < 26 ? 32 : 0));
        run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x80)
            ++p;
        if (p > run) {
            const QByteArray &folded = foldedRun(std::string_view(run, size_t(p - run)));
            out.append(folded.constData(), size_t(folded.size()));
        }
    }
}

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
