/*
 * Records widgets with their designed geometry and places them by the difference between the
 * container's given and designed size.
 */
#include "platform/ui/Anchors.h"

#include <QWidget>

namespace vorlina {

void Anchors::anchor(QWidget *widget, Qt::Edges edges)
{
    m_anchors.push_back({widget, widget->geometry(), edges});
}

void Anchors::place(QSize size) const
{
    // Each call starts again from the design, so resizing does not accumulate. Designed 400 wide
    // and placed at 500, dw is 100: a widget grows or moves by that.
    const int dw = size.width() - m_designSize.width();
    const int dh = size.height() - m_designSize.height();
    for (const Anchor &a : m_anchors) {
        QRect r = a.design;
        if (a.edges & Qt::RightEdge) {
            if (a.edges & Qt::LeftEdge)
                r.setWidth(r.width() + dw);
            else
                r.translate(dw, 0);
        }
        if (a.edges & Qt::BottomEdge) {
            if (a.edges & Qt::TopEdge)
                r.setHeight(r.height() + dh);
            else
                r.translate(0, dh);
        }
        a.widget->setGeometry(r);
    }
}

} // namespace vorlina
