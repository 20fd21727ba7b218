/*
 * Turns a line's position in a chart into a look (colour, marker shape, dash and width) and puts
 * such a look on a line series. The look functions only compute values, so the same index gives
 * the same look on every call. applyLook() is where a look takes effect: it sets the pen and has
 * markerImage() paint the filled and the hollow marker, which the series then shows for plain and
 * for selected points.
 */
#include "gui/ChartLines.h"

#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <array>

namespace gui {
namespace {

// Tableau 10: ten colours that stay apart from each other, on white and for most colour-blind eyes.
constexpr std::array<QRgb, 10> kPalette{0x4E79A7, 0xF28E2B, 0xE15759, 0x76B7B2, 0x59A14F,
                                        0xEDC948, 0xB07AA1, 0xFF9DA7, 0x9C755F, 0xBAB0AC};
constexpr std::array<MarkerShape, 5> kShapes{MarkerShape::Circle, MarkerShape::Square, MarkerShape::Triangle,
                                             MarkerShape::Diamond, MarkerShape::DownTriangle};
constexpr int kMarkerSize = 11;

}  // namespace

// Five shapes divide ten colours evenly, so a colour comes with the same shape each time and only
// the dash separates index 3 from index 13. Index 13 gives colour 3, shape 3 (the diamond) and, as
// 13 / 10 is odd, a dashed pen; index 20 looks like index 0 again.
LineLook personLook(size_t index) {
    LineLook look;
    look.colour = QColor::fromRgb(kPalette[index % kPalette.size()]);
    look.marker = kShapes[index % kShapes.size()];
    look.dash = (index / kPalette.size()) % 2 == 0 ? Qt::SolidLine : Qt::DashLine;
    return look;
}

LineLook subtotalLook() { return {QColor(0x55, 0x55, 0x55), MarkerShape::Diamond, Qt::DashLine, 3}; }

LineLook totalLook() { return {QColor(Qt::black), MarkerShape::Square, Qt::SolidLine, 3}; }

LineLook targetLook(const LineLook& figures) { return {figures.colour, figures.marker, Qt::DashLine, 2}; }

QImage markerImage(const LineLook& look, bool hollow, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the area around the shape would show
    // them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A filled marker has a white rim so that it stands out where lines cross; a hollow one is the
    // line's colour around white.
    const qreal rim = hollow ? 2.0 : 1.0;
    painter.setPen(QPen(hollow ? look.colour : QColor(Qt::white), rim));
    painter.setBrush(hollow ? QColor(Qt::white) : look.colour);
    // A pen paints half its width on either side of the outline, so the box shrinks by half the
    // rim to keep the stroke inside the image. At size 11 a filled marker's box runs from 0.5 to
    // 10.5.
    const QRectF box = QRectF(0, 0, size, size).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    QPolygonF shape;
    switch (look.marker) {
        case MarkerShape::Circle:
            painter.drawEllipse(box);
            return image;
        case MarkerShape::Square:
            painter.drawRect(box.adjusted(1, 1, -1, -1));
            return image;
        case MarkerShape::Triangle:
            shape << QPointF(box.center().x(), box.top()) << box.bottomRight() << box.bottomLeft();
            break;
        case MarkerShape::Diamond:
            shape << QPointF(box.center().x(), box.top()) << QPointF(box.right(), box.center().y())
                  << QPointF(box.center().x(), box.bottom()) << QPointF(box.left(), box.center().y());
            break;
        case MarkerShape::DownTriangle:
            shape << box.topLeft() << box.topRight() << QPointF(box.center().x(), box.bottom());
            break;
    }
    painter.drawPolygon(shape);
    return image;
}

void applyLook(QLineSeries& series, const LineLook& look) {
    QPen pen(look.colour);
    pen.setWidth(look.width);
    pen.setStyle(look.dash);
    series.setPen(pen);
    series.setColor(look.colour);
    // Lines wider than 2 get markers of 13 pixels instead of 11. The series and both images take
    // the same size, so selecting a point doesn't change how large its marker is.
    const int size = kMarkerSize + (look.width > 2 ? 2 : 0);
    series.setMarkerSize(size);
    series.setLightMarker(markerImage(look, false, size));
    series.setSelectedLightMarker(markerImage(look, true, size));
}

}  // namespace gui
