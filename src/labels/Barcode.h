#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <variant>

class QPainter;

namespace vorlina {

// A barcode as libzint lays it out: its shapes in zint's own units (one
// module is 2 units at scale 1), drawn as vectors into any rectangle. No
// human-readable text: the label prints its texts itself.
class Barcode {
public:
    enum class Kind { Code128, DataMatrix };

    // The barcode of text; zint's error message when zint cannot encode it
    // (a character the symbology cannot hold, a text too long).
    static std::variant<Barcode, QString> encode(Kind kind, const QString &text);

    // The size of the symbol with its quiet zone, in zint's units.
    QSizeF size() const { return m_size; }
    // How many modules the symbol is wide, quiet zone included.
    double modulesWide() const { return m_size.width() / 2; }
    // Fills the shapes into target: a DataMatrix scaled in proportion and
    // centred, a Code 128's bars stretched to its height. The painter's brush,
    // pen and transform are left as they were.
    void paint(QPainter &painter, const QRectF &target) const;

private:
    struct Hexagon {
        QPointF centre;
        double diameter;
        int rotation;
    };
    struct Circle {
        QPointF centre;
        double diameter, width;
        bool background;
    };
    Kind m_kind = Kind::Code128;
    QSizeF m_size;
    QList<QRectF> m_rects;
    QList<Hexagon> m_hexagons;
    QList<Circle> m_circles;
};

} // namespace vorlina
