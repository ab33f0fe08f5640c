#include "core/SearchEntry.h"

#include "core/FileFacts.h"
#include "platform/FileNames.h"
#include "platform/Tags.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Contents are searched only in text files smaller than this.
constexpr qint64 textLimit = 1'000'000;

bool isAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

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

} // namespace

SearchEntry::SearchEntry(int dirFd, std::string_view name, bool isDirectory, const QByteArray &folderPath)
    : m_dirFd(dirFd), m_rawName(name), m_isDirectory(isDirectory), m_nameIsAscii(isAscii(name)), m_folderPath(folderPath)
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

QByteArray SearchEntry::path() const
{
    QByteArray result = m_folderPath;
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
            m_facts.emplace(std::nullopt);
        } else {
            Facts facts;
            facts.size = qint64(st.stx_size);
            facts.modified = st.stx_mtime.tv_sec;
            facts.accessed = st.stx_atime.tv_sec;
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

const std::optional<QByteArray> &SearchEntry::text()
{
    if (m_text)
        return *m_text;
    m_text.emplace(std::nullopt);
    if (m_isDirectory || !mimeInherits(QStringLiteral("text/plain")))
        return *m_text;
    const std::optional<Facts> &f = facts();
    if (!f || !f->isRegular || f->size >= textLimit)
        return *m_text;
    // Never through a link, never a FIFO or device put in the file's place.
    const int fd = openat(m_dirFd, m_rawName.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return *m_text;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < textLimit) {
        QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t n = read(fd, data.data() + got, size_t(data.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        data.truncate(got);
        m_text.emplace(std::move(data));
    }
    close(fd);
    return *m_text;
}

bool SearchEntry::textIsAscii()
{
    if (!m_textIsAscii) {
        const std::optional<QByteArray> &t = text();
        m_textIsAscii = t && isAscii(std::string_view(t->constData(), size_t(t->size())));
    }
    return *m_textIsAscii;
}

const QString &SearchEntry::foldedText()
{
    if (!m_foldedText) {
        const std::optional<QByteArray> &t = text();
        if (!t)
            m_foldedText = QString();
        else if (textIsAscii())
            m_foldedText = QString::fromLatin1(*t).toLower();
        else
            m_foldedText = foldForSearch(QString::fromUtf8(*t));
    }
    return *m_foldedText;
}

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
