#include "assistant/AssistantSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// Drawn on a 16 by 16 grid, then scaled into the box.
void draw(QPainter &p, const QString &name, const QColor &color)
{
    const QRectF circle(1, 1, 14, 14);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto filledCircle = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    if (name == QLatin1String("checkmark.circle.fill")) {
        filledCircle();
        p.drawPolyline(QPolygonF({QPointF(4.8, 8.3), QPointF(7, 10.6), QPointF(11.3, 5.6)}));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        filledCircle();
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    } else if (name == QLatin1String("exclamationmark.circle.fill")) {
        filledCircle();
        p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11.5));
    } else if (name == QLatin1String("stop.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5.5, 5.5, 5, 5), 1, 1);
    } else if (name == QLatin1String("arrow.up.circle.fill")) {
        filledCircle();
        p.drawLine(QPointF(8, 11.5), QPointF(8, 4.8));
        p.drawPolyline(QPolygonF({QPointF(5, 7.6), QPointF(8, 4.6), QPointF(11, 7.6)}));
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath path;
        path.moveTo(8, 1.2);
        path.lineTo(15.2, 14.5);
        path.lineTo(0.8, 14.5);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.4));
    } else if (name == QLatin1String("bolt.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(9.5, 1), QPointF(3, 9.2), QPointF(7.4, 9.2), QPointF(6.2, 15), QPointF(13, 6.6),
                                 QPointF(8.6, 6.6)}));
    } else if (name == QLatin1String("info.circle")) {
        p.setPen(pen);
        p.drawEllipse(circle);
        p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
        p.drawPoint(QPointF(8, 4.8));
    } else if (name == QLatin1String("circle")) {
        p.setPen(pen);
        p.drawEllipse(circle);
    } else if (name == QLatin1String("circle.dotted.circle")) {
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(5, 5, 6, 6));
    } else if (name == QLatin1String("chevron.right")) {
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
    } else if (name == QLatin1String("sparkle") || name == QLatin1String("sparkles")) {
        const auto star = [&](QPointF c, qreal r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c, QPointF(c.x() + r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() + r));
            path.quadTo(c, QPointF(c.x() - r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() - r));
            p.drawPath(path);
        };
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        if (name == QLatin1String("sparkle")) {
            star(QPointF(8, 8), 7);
        } else {
            star(QPointF(6.5, 9), 6);
            star(QPointF(12.5, 3.5), 3);
        }
    } else if (name == QLatin1String("folder")) {
        p.setPen(pen);
        QPainterPath path;
        path.moveTo(1.5, 13.5);
        path.lineTo(1.5, 3);
        path.lineTo(6, 3);
        path.lineTo(7.5, 4.8);
        path.lineTo(14.5, 4.8);
        path.lineTo(14.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    } else if (name == QLatin1String("checklist")) {
        p.setPen(pen);
        for (int i = 0; i < 3; ++i) {
            const qreal y = 3 + i * 5;
            p.drawPolyline(QPolygonF({QPointF(1.5, y), QPointF(2.8, y + 1.3), QPointF(5, y - 1.2)}));
            p.drawLine(QPointF(7.5, y), QPointF(14.5, y));
        }
    } else {
        // A tool's symbol: a small gear.
        p.setPen(pen);
        p.drawEllipse(QRectF(5, 5, 6, 6));
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(8 + 4.2 * std::cos(a), 8 + 4.2 * std::sin(a)), QPointF(8 + 6.3 * std::cos(a), 8 + 6.3 * std::sin(a)));
        }
    }
}

} // namespace

void paintAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush); // outline symbols never take the caller's fill
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 16.0, side / 16.0);
    draw(painter, name, color);
    painter.restore();
}

QIcon assistantSymbolIcon(const QString &name, int size, const QColor &color)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintAssistantSymbol(painter, name, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
