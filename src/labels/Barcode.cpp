/*
 * Turns a text into a Code 128 or Data Matrix symbol with zint and draws it with QPainter. encode
 * copies zint's vector shapes into the Barcode, in zint's own units, so nothing of the library's
 * symbol is needed afterwards; on failure it returns a message instead. paint then scales those
 * shapes into the target rectangle.
 */
#include "labels/Barcode.h"

#include <QPainter>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <memory>
#include <zint.h>

namespace vorlina {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

} // namespace

std::variant<Barcode, QString> Barcode::encode(Kind kind, const QString &text)
{
    // Owns the symbol on every way out. The shapes and the error text belong to it, so they are
    // copied before it is deleted.
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return QStringLiteral("Knihovna zint nemá paměť pro čárový kód.");
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    if (kind == Kind::Code128) {
        symbol->symbology = BARCODE_CODE128;
        symbol->whitespace_width = 10; // the quiet zone of 10 modules on each side
    } else {
        symbol->symbology = BARCODE_DATAMATRIX;
        symbol->option_3 = DM_SQUARE;
        symbol->whitespace_width = 1;
        symbol->whitespace_height = 1;
        // Beyond ASCII the text goes as UTF-8, announced by its ECI, so that a
        // reader gets the letters as they are, not a code page it must guess.
        if (!isAscii(text))
            symbol->eci = 26;
    }
    const QByteArray utf8 = text.toUtf8();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                             int(utf8.size()));
    // Codes below ZINT_ERROR are success or mere warnings, and the symbol is still usable; the
    // vector is built only then.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector)
        return QString::fromUtf8(symbol->errtxt);

    Barcode barcode;
    barcode.m_kind = kind;
    const zint_vector &vector = *symbol->vector;
    barcode.m_size = QSizeF(vector.width, vector.height);
    for (const zint_vector_rect *r = vector.rectangles; r; r = r->next)
        if (r->colour != 8) // 8: white, the background already is
            barcode.m_rects << QRectF(r->x, r->y, r->width, r->height);
    for (const zint_vector_hexagon *h = vector.hexagons; h; h = h->next)
        barcode.m_hexagons << Hexagon{QPointF(h->x, h->y), h->diameter, h->rotation};
    for (const zint_vector_circle *c = vector.circles; c; c = c->next)
        barcode.m_circles << Circle{QPointF(c->x, c->y), c->diameter, c->width, c->colour != 0};
    return barcode;
}

void Barcode::paint(QPainter &painter, const QRectF &target) const
{
    if (m_size.isEmpty())
        return;
    // A Code 128 may be stretched differently in each direction, as only the bars' relative widths
    // matter, but Data Matrix modules must stay square. A 20 by 20 matrix in a 60 by 40 target
    // gets factors 3 and 2, so both become 2, and it is centred with 10 free on each side.
    double sx = target.width() / m_size.width(), sy = target.height() / m_size.height();
    if (m_kind == Kind::DataMatrix)
        sx = sy = std::min(sx, sy);
    const QPointF origin = target.center() - QPointF(m_size.width() * sx / 2, m_size.height() * sy / 2);
    painter.save();
    // Translating before scaling keeps the origin in the target's units; the shapes after it are
    // in the symbol's.
    painter.translate(origin);
    painter.scale(sx, sy);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF &rect : m_rects)
        painter.fillRect(rect, Qt::black);
    for (const Hexagon &hexagon : m_hexagons) {
        QPolygonF polygon;
        const double radius = hexagon.diameter / 2;
        for (int i = 0; i < 6; ++i) {
            // With rotation 0 the corners lie at 30, 90 and so on to 330 degrees, so the hexagon
            // has a point at the top and bottom.
            const double angle = qDegreesToRadians(60.0 * i + 30 + hexagon.rotation);
            polygon << hexagon.centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        painter.drawPolygon(polygon);
    }
    for (const Circle &circle : m_circles) {
        const double radius = circle.diameter / 2;
        // A width above 0 means a ring, its line centred on the radius: diameter 10 and width 2
        // cover radii 4 to 6. Width 0 means a filled disc.
        if (circle.width > 0) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(circle.background ? Qt::white : Qt::black, circle.width));
            painter.drawEllipse(circle.centre, radius, radius);
            painter.setPen(Qt::NoPen);
        } else {
            painter.setBrush(circle.background ? Qt::white : Qt::black);
            painter.drawEllipse(circle.centre, radius, radius);
        }
        painter.setBrush(Qt::black);
    }
    painter.restore();
}

} // namespace vorlina
