#pragma once

#include "labels/CrateLabel.h"
#include "labels/LabelLayout.h"

#include <QFont>
#include <functional>
#include <stdexcept>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace vorlina {

// The device would not take a page: it could not start, a page could not be
// added, or the printer reported an error. The message is Czech.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Draws prepared labels onto pages of a layout: texts elided with "…" to fit
// their line, barcodes from zint's vectors. Reads nothing and knows no
// database, so it draws the same on a printer, a preview or a PDF.
class LabelRenderer {
public:
    explicit LabelRenderer(LabelLayout layout);

    // Sets the device's page to the layout's, upright, in full-page mode: the
    // painter's origin is the paper's corner, whatever the printer's margins.
    // False when the device would not take that page.
    bool setUpPage(QPagedPaintDevice &device) const;
    // Sets the page up and draws every label, as many pages as they take, at
    // the layout's millimetres by the device's resolution: never scaled to a
    // printable area. failed is asked after each page whether the device (a
    // printer) has failed meanwhile. Throws PrintError.
    void render(QPagedPaintDevice &device, const QList<PreparedLabel> &labels,
                const std::function<bool()> &failed = {}) const;
    // One label into rect (device units), pxPerMm device units a millimetre.
    void paintLabel(QPainter &painter, const QRectF &rect, double pxPerMm, const PreparedLabel &label) const;

    const LabelLayout &layout() const { return m_layout; }

private:
    LabelLayout m_layout;
    QFont m_font;
};

// Prints on printer, checking its state; throws PrintError.
void printLabels(QPrinter &printer, const LabelLayout &layout, const QList<PreparedLabel> &labels);
// Writes the labels as a PDF file; throws PrintError.
void saveLabelsPdf(const QString &path, const LabelLayout &layout, const QList<PreparedLabel> &labels);

} // namespace vorlina
