#pragma once

// How a chart tells its lines apart: a colour from a palette made for telling lines apart, a
// marker shape and a dash, so that no two lines look alike; the totals darker and wider.

#include <QColor>
#include <QImage>

#include <cstddef>

class QLineSeries;

namespace gui {

enum class MarkerShape { Circle, Square, Triangle, Diamond, DownTriangle };

struct LineLook {
    QColor colour;
    MarkerShape marker = MarkerShape::Circle;
    Qt::PenStyle dash = Qt::SolidLine;
    int width = 2;
};

// The `index`-th salesperson's line: the ten colours of Tableau 10 in turn, the five marker shapes
// in turn, and a dashed pen from the eleventh line on, so that no two of the first twenty look
// alike.
LineLook personLook(size_t index);
// A subtotal's line and the team's total: dark grey dashed and black, wider than the others.
LineLook subtotalLook();
LineLook totalLook();
// A target beside its figures' line: the same colour and marker, dashed and narrow.
LineLook targetLook(const LineLook& figures);

// The look's marker, `size` pixels square: filled, or hollow for a figure counted to date.
QImage markerImage(const LineLook& look, bool hollow, int size);

// Gives `series` the look: its pen and its markers, hollow on the points selected.
void applyLook(QLineSeries& series, const LineLook& look);

}  // namespace gui
