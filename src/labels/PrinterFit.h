#pragma once

#include "labels/LabelLayout.h"

#include <QMarginsF>
#include <QString>

class QPrinter;

namespace vorlina {

// What a printer makes of a layout, found out before anything is printed.
struct PrinterFit {
    // Not empty: the printer has no page of the layout's size; printing there
    // would move or scale the labels. Nothing is printed.
    QString refusal;
    // How far its hardware margins cut into the labels' contents, per side,
    // in millimetres; and, when they do, the question whether to print anyway
    // (Yes: nothing moves or shrinks, what lies outside the printer's reach is
    // lost).
    QMarginsF cut;
    QString question;
};

// printer: set up for the layout by LabelRenderer::setUpPage (pageTaken: what
// that returned); labels: how many are printed.
PrinterFit printerFit(const QPrinter &printer, bool pageTaken, const LabelLayout &layout, qsizetype labels);

} // namespace vorlina
