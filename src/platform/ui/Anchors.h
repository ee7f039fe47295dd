#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace vorlina {

// Widgets of a container placed by hand: each keeps its designed distances from
// the container's edges it is anchored to. Anchored to both opposite edges, it
// stretches with the container; to one, it moves with that edge; to neither
// edge of a direction, it stays where designed.
class Anchors {
public:
    // designSize: the container's size that the widgets' geometries were made for.
    explicit Anchors(QSize designSize = {}) : m_designSize(designSize) {}

    // The widget's current geometry is taken as designed.
    void anchor(QWidget *widget, Qt::Edges edges);

    // Places the widgets for a container of the given size.
    void place(QSize size) const;

private:
    struct Anchor {
        QWidget *widget;
        QRect design;
        Qt::Edges edges;
    };

    QSize m_designSize;
    std::vector<Anchor> m_anchors;
};

} // namespace vorlina
