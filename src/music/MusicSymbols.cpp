/*
 * Looks up the views' symbol names in the icon theme and, when a valid colour is given, builds a
 * recoloured copy from pixmaps. musicSymbol gets its candidate names from themeNames and passes
 * them to IconTheme. speakerSymbol just chooses a name, and each of its four results has an entry
 * in the table.
 */
#include "music/MusicSymbols.h"

#include "platform/IconTheme.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

QStringList themeNames(const QString &name)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("shuffle"), QStringLiteral("media-playlist-shuffle")},
        {QStringLiteral("backward.fill"), QStringLiteral("media-skip-backward")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("forward.fill"), QStringLiteral("media-skip-forward")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("repeat.1"), QStringLiteral("media-playlist-repeat-song")},
        {QStringLiteral("speaker.slash"), QStringLiteral("audio-volume-muted")},
        {QStringLiteral("speaker.wave.1"), QStringLiteral("audio-volume-low")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-medium")},
        {QStringLiteral("speaker.wave.3"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("speaker.fill"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
    };
    // A name missing from the table stands for itself. "repeat" gives
    // "media-playlist-repeat-symbolic" and then "media-playlist-repeat".
    const QString base = names.value(name, name);
    return {base + QStringLiteral("-symbolic"), base};
}

} // namespace

QIcon musicSymbol(const QString &name, const QColor &color)
{
    const QIcon icon = IconTheme::icon(themeNames(name));
    // The default colour is invalid and means no tint; a null icon has no pixels to tint.
    if (!color.isValid() || icon.isNull())
        return icon;
    QIcon tinted;
    for (int side : {16, 22, 32}) {
        QPixmap pixmap = icon.pixmap(side, side);
        QPainter painter(&pixmap);
        // SourceIn takes the colour from the fill and the alpha from the pixmap, so the symbol's
        // shape and soft edges remain.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

QString speakerSymbol(double volume)
{
    // The tests run upwards, so each needs just its upper bound: 0.34 fails the second and gives
    // "speaker.wave.2".
    if (volume <= 0)
        return QStringLiteral("speaker.slash");
    if (volume < 0.34)
        return QStringLiteral("speaker.wave.1");
    if (volume < 0.67)
        return QStringLiteral("speaker.wave.2");
    return QStringLiteral("speaker.wave.3");
}
