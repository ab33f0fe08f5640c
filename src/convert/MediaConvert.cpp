// Audio and video conversion through ffmpeg (and lame for MP3 when only it is there).
#include "convert/ConvertTools.h"
#include "convert/Converter.h"

#include "core/CancellationFlag.h"
#include "platform/FileNames.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace Converter {
namespace {

// The demuxers ffmpeg may pick for an input. Playlists (hls, concat, dash) and devices are
// left out: a file named .mp4 that is really a playlist would otherwise open whatever it
// lists, another file or a FIFO.
const QString &inputFormats()
{
    static const QString list = QStringLiteral(
        "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,asf,mpeg,mpegts,mpegvideo,ogg,wav,w64,aiff,flac,mp3,"
        "aac,ac3,eac3,amr,amrnb,amrwb,ape,wv,caf,dts,dtshd,truehd,mlp,tta,tak,oma,au,gif,h264,hevc,m4v,ivf,"
        "nut,rm,dv,mxf,loas,mpc,mpc8,shn,voc,dsf,xwma,smk,bink,nuv,dirac,obu,av1");
    return list;
}

// ffmpeg's reading part: only the one file, by the file protocol, through media demuxers.
// "file:" keeps a name like "a:b" from being read as another protocol.
QStringList inputArguments(const QString &source)
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
            QStringLiteral("-format_whitelist"), inputFormats(), QStringLiteral("-i"),
            QStringLiteral("file:") + source};
}

QString outputArgument(const QString &output)
{
    return QStringLiteral("file:") + output;
}

std::optional<QStringList> audioCodec(ConvertTarget target)
{
    switch (target) {
    case ConvertTarget::mp3: return QStringList{"-c:a", "libmp3lame", "-q:a", "2"};
    case ConvertTarget::m4a: return QStringList{"-c:a", "aac", "-b:a", "256k"};
    case ConvertTarget::wav: return QStringList{"-c:a", "pcm_s16le"};
    case ConvertTarget::aiff: return QStringList{"-c:a", "pcm_s16be"};
    case ConvertTarget::flac: return QStringList{"-c:a", "flac"};
    default: return std::nullopt;
    }
}

std::optional<FileOpError> runFfmpeg(const QString &ffmpeg, const QStringList &arguments, const CancellationFlag *cancel)
{
    return ConvertTools::runTool(ffmpeg, arguments, cancel);
}

} // namespace

std::optional<FileOpError> convertAudio(const QString &originalSource, const QString &originalOutput,
                                        ConvertTarget target, bool sourceIsVideo, const CancellationFlag *cancel)
{
    const ConvertTools::ToolPath sourcePath(originalSource);
    const ConvertTools::ToolPath outputPath(originalOutput);
    const QString &source = sourcePath.path();
    const QString &output = outputPath.path();
    const std::optional<QStringList> codec = audioCodec(target);
    if (!codec)
        return FileOpError{title(target, Kind::audio) + QStringLiteral(" isn't an audio format")};
    QString ffmpeg = ConvertTools::ffmpegPath();
    if (ffmpeg.isEmpty() && target == ConvertTarget::mp3) {
        // Without the optional ffmpeg, MP3 is lame's: the system converter makes it a WAV first.
        const QString lame = ConvertTools::lamePath();
        if (lame.isEmpty())
            return FileOpError{QStringLiteral("MP3 needs ffmpeg or lame (install ffmpeg)")};
        const QString media = ConvertTools::mediaToolPath();
        if (media.isEmpty())
            return FileOpError{QStringLiteral("Converting audio needs ffmpeg (install ffmpeg)")};
        const QString wave = ConvertTools::stagingPath(output, QStringLiteral("wav"));
        std::optional<FileOpError> error
            = runFfmpeg(media, inputArguments(source) + QStringList{"-vn", "-sn", "-c:a", "pcm_s16le", outputArgument(wave)}, cancel);
        if (!error)
            error = ConvertTools::runTool(lame, {"--quiet", "-V", "2", wave, output}, cancel);
        ConvertTools::removeTemporaryFiles({wave});
        return error;
    }
    if (ffmpeg.isEmpty())
        ffmpeg = ConvertTools::mediaToolPath();
    if (ffmpeg.isEmpty())
        return FileOpError{QStringLiteral("Converting audio needs ffmpeg (install ffmpeg)")};
    Q_UNUSED(sourceIsVideo); // the same arguments serve a video's sound
    return runFfmpeg(ffmpeg,
                     inputArguments(source) + QStringList{"-vn", "-sn", "-map_metadata", "0"} + *codec
                         + QStringList{outputArgument(output)},
                     cancel);
}

std::optional<FileOpError> convertVideo(const QString &originalSource, const QString &originalOutput,
                                        ConvertTarget target, const CancellationFlag *cancel)
{
    const ConvertTools::ToolPath sourcePath(originalSource);
    const ConvertTools::ToolPath outputPath(originalOutput);
    const QString &source = sourcePath.path();
    const QString &output = outputPath.path();
    switch (target) {
    case ConvertTarget::mp3:
    case ConvertTarget::m4a:
    case ConvertTarget::wav:
        return convertAudio(source, output, target, true, cancel);
    case ConvertTarget::mp4:
    case ConvertTarget::mov: {
        QString ffmpeg = ConvertTools::ffmpegPath();
        if (ffmpeg.isEmpty()) {
            // The system's converter takes only the formats it was offered for.
            const QString extension = QFileInfo(source).suffix().toLower();
            static const QStringList exportable{"mov", "mp4", "m4v", "qt", "3gp", "3g2"};
            if (exportable.contains(extension))
                ffmpeg = ConvertTools::mediaToolPath();
        }
        if (ffmpeg.isEmpty())
            return FileOpError{QStringLiteral("This video needs ffmpeg to convert (install ffmpeg)")};
        const QStringList head = inputArguments(source) + QStringList{"-sn", "-pix_fmt", "yuv420p"};
        const QStringList tail{"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", outputArgument(output)};
        const std::optional<FileOpError> first
            = runFfmpeg(ffmpeg, head + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-crf", "20"} + tail, cancel);
        if (!first || first->code == ECANCELED)
            return first;
        // A second try at a fixed bit rate; the first failure says best what went wrong.
        ConvertTools::removeTemporaryFiles({output});
        const std::optional<FileOpError> second
            = runFfmpeg(ffmpeg, head + QStringList{"-c:v", "libx264", "-b:v", "8M"} + tail, cancel);
        return second ? first : second;
    }
    case ConvertTarget::webm: {
        const QString ffmpeg = ConvertTools::ffmpegPath();
        if (ffmpeg.isEmpty())
            return FileOpError{QStringLiteral("WebM needs ffmpeg (install ffmpeg)")};
        // VP9 at constant quality with the encoder's quick settings and row threads; Opus sound.
        return runFfmpeg(ffmpeg,
                         inputArguments(source)
                             + QStringList{"-sn", "-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "realtime",
                                           "-cpu-used", "8", "-row-mt", "1", "-c:a", "libopus", "-b:a", "128k",
                                           outputArgument(output)},
                         cancel);
    }
    case ConvertTarget::gif: {
        const QString ffmpeg = ConvertTools::ffmpegPath();
        if (ffmpeg.isEmpty())
            return FileOpError{QStringLiteral("GIF needs ffmpeg (install ffmpeg)")};
        return runFfmpeg(ffmpeg,
                         inputArguments(source)
                             + QStringList{"-vf",
                                           "fps=12,scale='min(640,iw)':-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse",
                                           "-loop", "0", outputArgument(output)},
                         cancel);
    }
    default:
        return FileOpError{QStringLiteral("Video can't become ") + title(target, Kind::video)};
    }
}

} // namespace Converter
