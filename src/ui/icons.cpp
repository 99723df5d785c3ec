#include "icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <functional>
#include <map>
#include <tuple>

namespace sekvor::icons {

namespace {

// Draws a picture in a 16 x 16 grid at the size it is asked for, when it is
// first asked for: at start-up only the 1x pictures are drawn, and a screen
// with a higher pixel ratio gets its own rather than one scaled up. Modes
// other than Normal are made from it the way Qt's own pixmap icons make
// them (QApplication::style()->generatedIconPixmap).
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(std::function<void(QPainter&)> draw) : draw_(std::move(draw)) {}

    QIconEngine* clone() const override { return new DrawnIconEngine(draw_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        if (mode == QIcon::Active)
            mode = QIcon::Normal;
        const auto key = std::make_tuple(size.width(), size.height(), static_cast<int>(mode));
        if (const auto it = cache_.find(key); it != cache_.end())
            return it->second;
        QPixmap pm;
        if (mode == QIcon::Normal) {
            pm = QPixmap(size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size.width() / 16.0, size.height() / 16.0);
            draw_(p);
        } else {
            QStyleOption opt(0);
            opt.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pixmap(size, QIcon::Normal, QIcon::Off), &opt);
        }
        cache_.emplace(key, pm);
        return pm;
    }

private:
    std::function<void(QPainter&)> draw_;
    std::map<std::tuple<int, int, int>, QPixmap> cache_;
};

QIcon Make(std::function<void(QPainter&)> draw)
{
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

} // namespace

QIcon OpenFolder()
{
    return Make([](QPainter& p) {
        p.setPen(QPen(QColor(120, 90, 0), 0.8));
        p.setBrush(QColor(230, 190, 40));
        p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {12.5, 5}, {12.5, 13.5}, {1.5, 13.5}}));
        p.setBrush(QColor(255, 225, 90));
        p.drawPolygon(QPolygonF({{3.5, 7.5}, {15, 7.5}, {12.5, 13.5}, {1.5, 13.5}}));
    });
}

QIcon Diskette()
{
    return Make([](QPainter& p) {
        p.setPen(QPen(QColor(20, 20, 60), 0.8));
        p.setBrush(QColor(40, 60, 150));
        p.drawPolygon(QPolygonF({{1.5, 1.5}, {13, 1.5}, {14.5, 3}, {14.5, 14.5}, {1.5, 14.5}}));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(180, 180, 190));
        p.drawRect(QRectF(3.5, 9, 9, 5.5));
        p.setBrush(QColor(40, 60, 150));
        p.drawRect(QRectF(9, 2.5, 2, 3));
    });
}

QIcon LineChart()
{
    return Make([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.2));
        p.drawLine(QPointF(2, 1.5), QPointF(2, 14));
        p.drawLine(QPointF(2, 14), QPointF(15, 14));
        p.setPen(QPen(QColor(220, 0, 0), 1.5));
        p.drawPolyline(QPolygonF({{2.5, 12}, {5.5, 8}, {8.5, 9.5}, {14, 3}}));
        p.setPen(QPen(QColor(0, 110, 0), 1.5));
        p.drawPolyline(QPolygonF({{2.5, 13}, {6, 12}, {10, 10}, {14, 8}}));
    });
}

QIcon Help()
{
    return Make([](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 0), 0.8));
        p.setBrush(QColor(255, 220, 40));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // Drawn as strokes rather than text: a glyph would load a font
        // family at start-up for one character.
        QPainterPath hook;
        hook.moveTo(5.6, 6.2);
        hook.cubicTo(5.6, 3.4, 10.6, 3.4, 10.6, 6.0);
        hook.cubicTo(10.6, 7.8, 8.0, 8.0, 8.0, 10.0);
        p.setPen(QPen(QColor(210, 0, 0), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 0, 0));
        p.drawEllipse(QPointF(8.0, 12.4), 1.2, 1.2);
    });
}

} // namespace sekvor::icons
