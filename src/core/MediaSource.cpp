#include "core/MediaSource.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <cerrno>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MediaSources {
namespace {

bool at(QByteArrayView head, qsizetype offset, std::string_view magic)
{
    return head.size() >= offset + qsizetype(magic.size())
        && head.sliced(offset, qsizetype(magic.size())) == QByteArrayView(magic.data(), qsizetype(magic.size()));
}

bool isContainer(QByteArrayView h)
{
    using namespace std::string_view_literals;
    // ISO base media (MP4, M4A, 3GP, QuickTime): a box type after the first size field.
    for (const std::string_view box : {"ftyp"sv, "moov"sv, "mdat"sv, "free"sv, "skip"sv, "wide"sv, "pnot"sv}) {
        if (at(h, 4, box))
            return true;
    }
    if ((at(h, 0, "RIFF") || at(h, 0, "RF64")) && (at(h, 8, "AVI ") || at(h, 8, "WAVE")))
        return true;
    if (at(h, 0, "FORM") && (at(h, 8, "AIFF") || at(h, 8, "AIFC")))
        return true;
    for (const std::string_view magic :
         {"\x1A\x45\xDF\xA3"sv /* EBML: Matroska, WebM */, "OggS"sv, "fLaC"sv, "ID3"sv, "FLV\x01"sv, "caff"sv,
          "#!AMR"sv, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv /* ASF */, "\x00\x00\x01\xBA"sv /* MPEG-PS */,
          "\x0B\x77"sv /* AC-3 */, "\x7F\xFE\x80\x01"sv /* DTS */, "MAC "sv /* Monkey's Audio */,
          "wvpk"sv /* WavPack */, ".snd"sv /* Sun audio */}) {
        if (at(h, 0, magic))
            return true;
    }
    const auto byte = [&](qsizetype i) { return i < h.size() ? quint8(h[i]) : 0; };
    // MPEG audio frames and ADTS (AAC): eleven set bits of frame sync.
    if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)
        return true;
    // MPEG transport stream: a sync byte every 188 bytes.
    return byte(0) == 0x47 && byte(188) == 0x47 && byte(376) == 0x47;
}

bool containsCaseless(QByteArrayView haystack, const char *needle)
{
    return QLatin1String(haystack.data(), haystack.size()).contains(QLatin1String(needle), Qt::CaseInsensitive);
}

// What makes FFmpeg's format probing take the file for a list of other things to open,
// wherever the prober looks in its first megabyte.
bool namesOtherResources(QByteArrayView h)
{
    return containsCaseless(h, "#EXTM3U") || (containsCaseless(h, "<MPD") && containsCaseless(h, ":profile:"))
        || containsCaseless(h, "ffconcat version") || h.contains("c=IN IP");
}

QString quoted(const QString &path)
{
    return QStringLiteral("“") + FileNames::shown(itemName(path)) + QStringLiteral("”");
}

} // namespace

bool isSelfContained(QByteArrayView head)
{
    return isContainer(head) && !namesOtherResources(head);
}

MediaSource open(const QString &path)
{
    MediaSource source;
    const QString couldNotRead = quoted(path) + QStringLiteral(" couldn't be read.");
    // O_NONBLOCK: a FIFO put here meanwhile answers at once instead of waiting for a writer.
    auto fd = std::make_shared<Descriptor>(
        ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat facts;
    if (!fd->isOpen() || ::fstat(fd->get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        source.problem = couldNotRead;
        return source;
    }
    ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
    QByteArray head(qsizetype(std::min<qint64>(probeBytes, std::max<qint64>(facts.st_size, 0))), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < head.size()) {
        const ssize_t got = ::pread(fd->get(), head.data() + filled, size_t(head.size() - filled), filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            source.problem = couldNotRead;
            return source;
        }
        if (got == 0)
            break;
        filled += got;
    }
    head.truncate(filled);
    if (namesOtherResources(head)) {
        source.problem = quoted(path) + QStringLiteral(" can't be played here: it is a playlist or a stream description "
                                                       "that points at other files or addresses.");
        return source;
    }
    if (!isContainer(head)) {
        source.problem = quoted(path) + QStringLiteral(" isn't a sound or video file Velto can play.");
        return source;
    }
    source.file = std::move(fd);
    return source;
}

} // namespace MediaSources
