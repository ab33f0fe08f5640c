#pragma once

#include "widgets/PlainLabel.h"

#include <QFontMetrics>
#include <QString>

// Texts too wide for their place lose their middle, so both ends stay readable: a name keeps
// its start and its extension, a sentence its subject and its end.
namespace MiddleElide {

// `text` cut in the middle to `width` pixels. A name in curly quotes (“…”) is what gives way
// first: the words around it stay whole ("Stopped copying “holi…2024.mov” to Backup") while
// the name keeps at least a few letters at each end; only when even that does not fit is the
// whole text cut in the middle.
QString fit(const QString &text, const QFontMetrics &metrics, int width);

} // namespace MiddleElide

// A one-line label drawn with MiddleElide::fit; its tooltip is left to its owner.
class MiddleElidedLabel : public PlainLabel
{
    Q_OBJECT

public:
    using PlainLabel::PlainLabel;

    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
