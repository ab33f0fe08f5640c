/*
 * Opens regular files and turns their bytes into SHA-256 text. sha256OfFile takes its descriptor
 * from openFileHandleForReading and hands it to sha256OfDescriptor, which reads to the end and
 * passes the digest to hexText. A failed read or a cancellation gives nothing. Threads share the
 * fetched algorithm, while each has its own read buffer.
 */
#include "core/FileHashing.h"

#include "platform/FileNames.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t readSize = 1 << 20;

// Fetched once: an implicit fetch on every digest costs more than hashing a small file.
const EVP_MD *sha256()
{
    static EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

// Two characters per byte, high half first: 0xA3 becomes "a3". The string starts uninitialised, so
// the loop has to fill every place.
QString hexText(const unsigned char *bytes, size_t length)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text(qsizetype(length * 2), Qt::Uninitialized);
    QChar *out = text.data();
    for (size_t i = 0; i < length; ++i) {
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 15]);
    }
    return text;
}

} // namespace

std::unique_ptr<QFile> openFileHandleForReading(const QString &path, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    // O_NONBLOCK keeps open() itself from waiting on a FIFO; it changes nothing for files.
    const int fd = open(FileNames::toKernel(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (error) {
            *error = errno == EACCES || errno == EPERM
                ? QStringLiteral("Velto has no permission to read “%1”.").arg(name)
                : QStringLiteral("“%1” could not be opened: %2.").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return nullptr;
    }
    // The type is checked on the open descriptor, not the path, so the answer holds for the very
    // file that will be read, even if the path is replaced meanwhile.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (error)
            *error = QStringLiteral("“%1” is not a regular file.").arg(name);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // The QFile owns the descriptor only once this succeeds; on failure it has to be closed by
    // hand.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        close(fd);
        if (error)
            *error = QStringLiteral("“%1” could not be opened: %2.").arg(name, file->errorString());
        return nullptr;
    }
    return file;
}

std::optional<QString> sha256OfDescriptor(int fd, const CancellationFlag *flag, std::optional<qint64> expectedSize)
{
    thread_local std::vector<unsigned char> buffer(readSize);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (!context || !EVP_DigestInit_ex(context, sha256(), nullptr)) {
        EVP_MD_CTX_free(context);
        return std::nullopt;
    }
    bool ok = true;
    qint64 total = 0;
    for (;;) {
        if (flag && flag->isCancelled()) {
            ok = false;
            break;
        }
        const ssize_t got = read(fd, buffer.data(), readSize);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false; // a hash of the bytes read so far would pass for the file's
            break;
        }
        EVP_DigestUpdate(context, buffer.data(), size_t(got));
        total += got;
        // With a known size of 2.5 MiB the reads give 1, 1 and 0.5 MiB, and the last ends the loop
        // without another call to see 0. A file of exactly 1 MiB still needs that call. Without a
        // size, short reads go on, as a pipe may deliver less than asked for.
        if (expectedSize && size_t(got) < readSize)
            break; // a regular file reads short only at its end
    }
    if (expectedSize && total != *expectedSize)
        ok = false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && !(flag && flag->isCancelled()) && EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    if (!ok)
        return std::nullopt;
    return hexText(digest, length);
}

std::optional<QString> sha256OfFile(const QString &path, const CancellationFlag *flag)
{
    std::unique_ptr<QFile> file = openFileHandleForReading(path, nullptr);
    if (!file)
        return std::nullopt;
    posix_fadvise(file->handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The QFile has to outlive this call: its destructor closes the descriptor being read.
    return sha256OfDescriptor(file->handle(), flag);
}

QStringList hexBytes(const QByteArray &digest)
{
    QStringList bytes;
    bytes.reserve(digest.size());
    // Passed on as unsigned: hexText shifts the byte to index its digits, and a negative char
    // would give an index outside 0 to 15.
    for (const char byte : digest)
        bytes.append(hexText(reinterpret_cast<const unsigned char *>(&byte), 1));
    return bytes;
}
