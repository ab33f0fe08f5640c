#pragma once

#include "core/Volumes.h"

#include <QColor>
#include <QWidget>

class QLabel;

// The used-space bar of one volume, in the answer card: the drive's symbol (internal or
// external), its name as it is and "<free> free of <total>", over a 6-pixel capsule filled to
// the used fraction (never narrower than 4 pixels), green, orange above 80 % and red above
// 92 %. Main thread.
class VolumeBar : public QWidget
{
    Q_OBJECT

public:
    explicit VolumeBar(const VolumeInfo &volume, QWidget *parent = nullptr);

    enum class Level { green, orange, red };

    // Used bytes over the total; 0 for a volume without a total, and when free exceeds it.
    static double usedFraction(const VolumeInfo &volume);
    // Red above 0.92, orange above 0.8, else green; both bounds belong to the calmer colour.
    static Level level(double fraction);
    static QColor barColor(const VolumeInfo &volume);
    // "120 GB free of 500 GB".
    static QString sizeText(const VolumeInfo &volume);
    // The filled part's width on a track `trackWidth` wide.
    static qreal fillWidth(const VolumeInfo &volume, qreal trackWidth);

    const VolumeInfo &volume() const { return m_volume; }

private:
    VolumeInfo m_volume;
};
