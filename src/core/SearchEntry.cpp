/*
 * Answers a query's questions about one folder entry, fetching each answer at the first request
 * and keeping it in the entry. Names are matched on raw bytes where ASCII allows it, and types
 * come from the name alone. Contents are read into buffers shared by the entries of a thread, so
 * their views last only until another entry reads. Content searches go from cheap to dear: raw
 * bytes first, folding last.
 */
#include "core/SearchEntry.h"

#include "core/FileFacts.h"
#include "platform/FileNames.h"
#include "platform/Tags.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Contents are searched only in text files smaller than this.
constexpr qint64 textLimit = 1'000'000;
// How much of a file decides whether it is text.
constexpr qsizetype firstBlock = 4096;

// Many entries share few types, so each thread looks a name up once. An unknown name is kept too,
// as an invalid type.
QMimeType mimeTypeNamed(const QString &name)
{
    thread_local QHash<QString, QMimeType> cache;
    auto it = cache.constFind(name);
    if (it != cache.cend())
        return *it;
    const QMimeType type = QMimeDatabase().mimeTypeForName(name);
    cache.insert(name, type);
    return type;
}

// What a file's name says about its contents.
enum class NameSays { text, nothing, other };

// "text/x-csrc" gives text because it inherits text/plain, "image/png" gives other, and
// "application/octet-stream" gives nothing, which leaves the decision to the contents in readText.
NameSays nameSays(const QString &mimeName)
{
    thread_local QHash<QString, NameSays> cache;
    auto it = cache.constFind(mimeName);
    if (it != cache.cend())
        return *it;
    NameSays says = NameSays::other;
    if (mimeName == QLatin1String("application/octet-stream"))
        says = NameSays::nothing;
    else if (mimeName == QLatin1String("text/plain") || mimeTypeNamed(mimeName).inherits(QStringLiteral("text/plain")))
        says = NameSays::text;
    cache.insert(mimeName, says);
    return says;
}

// Whether `bytes` are valid UTF-8; with `cut`, a sequence the end cuts short is forgiven
// (the block ends inside the file, not at its end).
bool isValidUtf8(QByteArrayView bytes, bool cut)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xbf; // range of the second byte
        // 0xc0 and 0xc1 are left out: they could only begin an overlong form of an ASCII
        // character. They end in the last branch, as do stray continuation bytes and 0xf5 upwards.
        if (*p >= 0xc2 && *p <= 0xdf) {
            length = 2;
        } else if (*p >= 0xe0 && *p <= 0xef) {
            length = 3;
            // The narrower second byte shuts out three-byte forms of characters below U+0800,
            // which two bytes can hold.
            if (*p == 0xe0)
                low = 0xa0;
            else if (*p == 0xed)
                high = 0x9f; // no surrogates
        } else if (*p >= 0xf0 && *p <= 0xf4) {
            length = 4;
            // Likewise 0xf0 may not encode what fits in three bytes, and 0xf4 may not pass
            // U+10FFFF.
            if (*p == 0xf0)
                low = 0x90;
            else if (*p == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            // The bytes e2 82 at the end of a block are the start of "€" (e2 82 ac): forgiven when
            // the block was cut, invalid when the file really ends there.
            if (p + k >= end)
                return cut;
            const unsigned char c = p[k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf))
                return false;
        }
        p += length;
    }
    return true;
}

bool hasUtf16ByteOrderMark(QByteArrayView bytes)
{
    return bytes.size() >= 2
        && ((bytes[0] == '\xff' && bytes[1] == '\xfe') || (bytes[0] == '\xfe' && bytes[1] == '\xff'));
}

} // namespace

// The name, the folder path and the buffers are referred to, not copied, so they must outlive the
// entry. The name must also end in a NUL byte, since statx and openat receive its data() as a C
// string.
SearchEntry::SearchEntry(int dirFd, std::string_view name, bool isDirectory, const QByteArray &folderPath,
                         SearchBuffers &buffers)
    : m_dirFd(dirFd), m_rawName(name), m_isDirectory(isDirectory), m_nameIsAscii(isAscii(name)),
      m_folderPath(folderPath), m_buffers(buffers)
{
}

SearchEntry::~SearchEntry() = default;

const QString &SearchEntry::name()
{
    if (!m_name)
        m_name = m_nameIsAscii ? QString::fromLatin1(m_rawName.data(), qsizetype(m_rawName.size()))
                               : FileNames::fromKernel(QByteArray(m_rawName.data(), qsizetype(m_rawName.size())));
    return *m_name;
}

const QString &SearchEntry::foldedName()
{
    if (!m_foldedName)
        m_foldedName = foldForSearch(name());
    return *m_foldedName;
}

// With both sides ASCII the raw bytes are searched without making a QString. Once a folded name
// exists, it is searched instead.
bool SearchEntry::nameContains(const FoldedWord &word)
{
    if (m_nameIsAscii && word.ascii && !m_foldedName)
        return findIgnoringAsciiCase(m_rawName, std::string_view(word.utf8.constData(), size_t(word.utf8.size()))) >= 0;
    return foldedName().contains(word.text);
}

QByteArray SearchEntry::path() const
{
    QByteArray result = m_folderPath;
    // A folder path of "/" already ends in a slash: "/" and "etc" give "/etc", not "//etc".
    if (!result.endsWith('/'))
        result += '/';
    result.append(m_rawName.data(), qsizetype(m_rawName.size()));
    return result;
}

const std::optional<SearchEntry::Facts> &SearchEntry::facts()
{
    if (!m_facts) {
        struct statx st;
        if (statx(m_dirFd, m_rawName.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                  STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME, &st) != 0) {
            // The outer optional says statx was asked, the inner one whether it succeeded. Filling
            // the outer with an empty inner keeps a failure from being asked again.
            m_facts.emplace(std::nullopt);
        } else {
            Facts facts;
            facts.size = qint64(st.stx_size);
            facts.modified = st.stx_mtime.tv_sec;
            facts.accessed = st.stx_atime.tv_sec;
            // Not every file system records a creation time; the mask tells whether this one was
            // filled in.
            if (st.stx_mask & STATX_BTIME)
                facts.created = st.stx_btime.tv_sec;
            facts.isRegular = S_ISREG(st.stx_mode);
            m_facts.emplace(facts);
        }
    }
    return *m_facts;
}

const QString &SearchEntry::mimeName()
{
    if (m_mimeName)
        return *m_mimeName;
    if (m_isDirectory) {
        m_mimeName = QStringLiteral("inode/directory");
        return *m_mimeName;
    }
    // By the name only (no contents are sniffed).
    m_mimeName = mimeTypeNameForFileName(name());
    return *m_mimeName;
}

bool SearchEntry::mimeInherits(const QString &type)
{
    const QString &own = mimeName();
    return own == type || mimeTypeNamed(own).inherits(type);
}

const QStringList &SearchEntry::tags()
{
    if (!m_tags)
        m_tags = Tags::read(FileNames::fromKernel(path()));
    return *m_tags;
}

std::optional<QByteArrayView> SearchEntry::text()
{
    if (!m_text) {
        // Marked as asked, with nothing found, before reading: each early return in readText then
        // leaves that answer in place, and the file is not opened a second time.
        m_text.emplace(std::nullopt);
        readText();
    }
    return *m_text;
}

bool SearchEntry::readText()
{
    if (m_isDirectory)
        return false;
    const NameSays says = nameSays(mimeName());
    if (says == NameSays::other)
        return false;
    // Never through a link, never a FIFO or device put in the file's place.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // Reading for a search is no use of the file: its access time stays, where the kernel
    // lets us (files we own); after one refusal this thread stops asking.
    int fd = -1;
    if (!m_buffers.noAccessTimeRefused) {
        fd = openat(m_dirFd, m_rawName.data(), flags | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            m_buffers.noAccessTimeRefused = true;
    }
    // Tries again without O_NOATIME only after EPERM, now or earlier on this thread. Another
    // error, such as a file that is gone, ends the attempt.
    if (fd < 0 && m_buffers.noAccessTimeRefused)
        fd = openat(m_dirFd, m_rawName.data(), flags);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor, so it holds for the file about to be read. The limit is
    // exclusive: 999,999 bytes is the largest size read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= textLimit) {
        close(fd);
        return false;
    }
    const auto size = qsizetype(st.st_size);
    if (m_buffers.capacity < size) {
        // Room for the largest file searched, once per thread and never cleared: growing it
        // file by file zeroed fresh pages and handed them back again and again.
        m_buffers.capacity = textLimit;
        m_buffers.contents = std::make_unique_for_overwrite<char[]>(size_t(m_buffers.capacity));
    }
    char *data = m_buffers.contents.get();
    qsizetype got = 0;
    // Reads no further than the size seen by fstat, so a growing file cannot overrun the buffer. A
    // file that shrank, or an error midway, leaves the bytes read so far.
    while (got < size) {
        const ssize_t n = read(fd, data + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);

    const QByteArrayView bytes(data, got);
    const QByteArrayView first = bytes.first(std::min(got, firstBlock));
    // Must come before the NUL test: "A" in UTF-16 is the bytes 41 00 or 00 41, which would pass
    // for binary.
    if (hasUtf16ByteOrderMark(first)) {
        QStringDecoder decoder(QStringConverter::Utf16);
        m_buffers.converted = QString(decoder(bytes)).toUtf8();
        m_text.emplace(QByteArrayView(m_buffers.converted));
        return true;
    }
    if (std::memchr(first.data(), 0, size_t(first.size())))
        return false;
    // Only a file whose name says nothing gets here with a doubt. The UTF-8 check goes first as
    // the cheaper one; sniffing is left for text in other encodings. A file of exactly 4096 bytes
    // is not a cut block.
    if (says == NameSays::nothing && !isValidUtf8(first, got > firstBlock)
        && !QMimeDatabase().mimeTypeForData(first.toByteArray()).inherits(QStringLiteral("text/plain")))
        return false;
    m_text.emplace(bytes);
    return true;
}

std::string_view SearchEntry::foldedText()
{
    // The flag belongs to the entry while the buffer belongs to the thread, so without it an entry
    // would be given the folded text of the one before.
    if (!m_folded) {
        const QByteArrayView bytes = text().value_or(QByteArrayView());
        foldUtf8ForSearch(std::string_view(bytes.data(), size_t(bytes.size())), m_buffers.folded);
        m_folded = true;
    }
    return m_buffers.folded;
}

bool SearchEntry::textContains(const FoldedWord &word)
{
    return textContainsInOrder(std::span<const FoldedWord>(&word, 1));
}

bool SearchEntry::textContainsInOrder(std::span<const FoldedWord> words)
{
    const std::optional<QByteArrayView> bytes = text();
    if (!bytes)
        return false;
    const std::string_view raw(bytes->data(), size_t(bytes->size()));
    bool allAscii = true;
    for (const FoldedWord &word : words)
        allAscii = allAscii && word.ascii;
    if (allAscii) {
        qsizetype from = 0;
        bool all = true;
        for (const FoldedWord &word : words) {
            const qsizetype at = findIgnoringAsciiCase(raw, std::string_view(word.utf8.constData(), size_t(word.utf8.size())), from);
            if (at < 0) {
                all = false;
                break;
            }
            // The next word is looked for after the end of this one, so matches cannot overlap:
            // "ab" then "bc" is not found in "abc".
            from = at + word.utf8.size();
        }
        if (all)
            return true;
    }
    if (!m_textIsAscii)
        m_textIsAscii = isAscii(raw);
    // A word with other characters cannot occur in an ASCII text either, so this also answers
    // words that skipped the raw search.
    if (*m_textIsAscii)
        return false; // folding an ASCII text only lower-cases it: the raw search was exact
    if (allAscii && !mayFoldToAscii(raw))
        return false; // nor does folding text whose other characters stay other than ASCII
    // What is left needs real folding, for example "cafe" against a text that holds "Café".
    const std::string_view folded = foldedText();
    size_t from = 0;
    for (const FoldedWord &word : words) {
        const size_t at = folded.find(std::string_view(word.utf8.constData(), size_t(word.utf8.size())), from);
        if (at == std::string_view::npos)
            return false;
        from = at + size_t(word.utf8.size());
    }
    return true;
}
