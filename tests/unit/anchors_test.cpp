/*
 * Resizes a container and checks where each combination of anchored edges puts a widget. The
 * widget is moved away after anchor(), so place() can succeed only from the geometry noted at
 * anchoring time. The return to the design size shows that rounding or drift does not build up.
 */
#include "platform/ui/Anchors.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

// Has to share QRect's global namespace for googletest to find it.
void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

using vorlina::Anchors;

namespace {

// Designed at 10,20 100x30 in a container of 400x200; placed in 450x180.
TEST(Anchors, WidgetsKeepTheirDistancesFromTheEdgesTheyAreAnchoredTo)
{
    // The container gains 50 in width and loses 20 in height: the right edge alone moves x from 10
    // to 60.
    const struct {
        Qt::Edges edges;
        QRect placed;
    } cases[] = {
        {{}, {10, 20, 100, 30}},
        {Qt::LeftEdge | Qt::TopEdge, {10, 20, 100, 30}},
        {Qt::RightEdge, {60, 20, 100, 30}},
        {Qt::LeftEdge | Qt::RightEdge, {10, 20, 150, 30}},
        {Qt::BottomEdge, {10, 0, 100, 30}},
        {Qt::TopEdge | Qt::BottomEdge, {10, 20, 100, 10}},
        {Qt::RightEdge | Qt::BottomEdge, {60, 0, 100, 30}},
        {Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, {10, 20, 150, 10}},
    };
    QWidget container;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.edges));
        QWidget widget(&container);
        widget.setGeometry(10, 20, 100, 30);
        Anchors anchors(QSize(400, 200));
        anchors.anchor(&widget, c.edges);
        widget.setGeometry(0, 0, 1, 1);
        anchors.place(QSize(450, 180));
        EXPECT_EQ(widget.geometry(), c.placed);
        anchors.place(QSize(400, 200));
        EXPECT_EQ(widget.geometry(), QRect(10, 20, 100, 30)); // the design size gives the design back
    }
}

} // namespace
