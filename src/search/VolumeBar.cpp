/*
 * Shows how full one volume is: a row with the drive's symbol, and beside it the name and sizes
 * over a thin track. The constructor builds it once from its copy of the volume, so new figures
 * need a new bar. The static methods form one chain, from bytes to used fraction, then to a level
 * and colour or to a width in pixels, and the track calls them each time it paints.
 */
#include "search/VolumeBar.h"

#include "core/Formatters.h"
#include "platform/IconTheme.h"
#include "widgets/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The capsule: a faint track, and over it the used part in the volume's colour.
class VolumeTrack : public QWidget
{
public:
    explicit VolumeTrack(const VolumeInfo &volume)
        : m_volume(volume)
    {
        // Six pixels high with corners of radius 3 makes both ends half circles; the same 6 and 3
        // recur in the painting and have to change together.
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Taken from the palette at each paint, so the track follows a change of theme.
        QColor track = palette().color(QPalette::Text);
        track.setAlphaF(0.08);
        painter.setBrush(track);
        const QRectF whole(rect());
        painter.drawRoundedRect(whole, 3, 3);
        const QColor color = VolumeBar::barColor(m_volume);
        // The gradient spans the whole track, not the filled part, so a short fill shows only its
        // lighter beginning.
        QLinearGradient gradient(whole.topLeft(), whole.topRight());
        gradient.setColorAt(0, color.lighter(115));
        gradient.setColorAt(1, color);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(whole.topLeft(), QSizeF(VolumeBar::fillWidth(m_volume, whole.width()), 6)), 3, 3);
    }

private:
    VolumeInfo m_volume;
};

} // namespace

VolumeBar::VolumeBar(const VolumeInfo &volume, QWidget *parent)
    : QWidget(parent)
    , m_volume(volume)
{
    setObjectName(QStringLiteral("volumeBar"));
    auto *symbol = new PlainLabel;
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(IconTheme::icon(volume.isInternal ? QStringList{QStringLiteral("drive-harddisk")}
                                                        : QStringList{QStringLiteral("drive-removable-media"),
                                                                      QStringLiteral("drive-harddisk-usb"),
                                                                      QStringLiteral("drive-harddisk")})
                          .pixmap(15, 15));
    auto *name = new PlainLabel(volume.name);
    // Keeps a name holding angle brackets from being read as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("volumeName"));
    QFont medium = name->font();
    medium.setPixelSize(12);
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    auto *sizes = new PlainLabel(sizeText(volume));
    sizes->setTextFormat(Qt::PlainText);
    sizes->setObjectName(QStringLiteral("volumeSizes"));
    QFont small = sizes->font();
    small.setPixelSize(11);
    sizes->setFont(small);
    sizes->setForegroundRole(QPalette::PlaceholderText);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(name);
    top->addStretch(1);
    top->addWidget(sizes);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(top);
    column->addWidget(new VolumeTrack(volume));
    // Built on this widget, the row also makes it the parent, and so the owner, of the labels and
    // the track, which were created without one.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(symbol);
    row->addLayout(column, 1);
}

double VolumeBar::usedFraction(const VolumeInfo &volume)
{
    // Guards the division below against a missing total.
    if (volume.total < 1)
        return 0;
    // With 500 GB in total and 120 GB free, 380 GB are used, which gives 0.76.
    qint64 used = volume.total - volume.free;
    if (used < 1)
        used = 0;
    return double(used) / double(volume.total);
}

VolumeBar::Level VolumeBar::level(double fraction)
{
    // Highest bound first, since 0.95 would pass the orange test too. 460 of 500 GB is exactly
    // 0.92 and stays orange.
    if (fraction > 0.92)
        return Level::red;
    if (fraction > 0.8)
        return Level::orange;
    return Level::green;
}

QColor VolumeBar::barColor(const VolumeInfo &volume)
{
    switch (level(usedFraction(volume))) {
    case Level::red: return QColor(235, 64, 52);
    case Level::orange: return QColor(245, 150, 20);
    case Level::green: break;
    }
    return QColor(52, 178, 84);
}

QString VolumeBar::sizeText(const VolumeInfo &volume)
{
    return byteFormatter().string(volume.free) + QStringLiteral(" free of ") + byteFormatter().string(volume.total);
}

qreal VolumeBar::fillWidth(const VolumeInfo &volume, qreal trackWidth)
{
    // At 0.76 a 200-pixel track is filled for 152 pixels; at 0.01 it would be 2, so the minimum of
    // 4 applies and a nearly empty volume still shows some colour.
    return std::max<qreal>(trackWidth * usedFraction(volume), 4);
}
