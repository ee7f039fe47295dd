#pragma once

#include "labels/Barcode.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vorlina {

// What one label shows. A crate number label has the number and its Code 128
// only.
struct CrateLabel {
    QString crate; // the crate number, printed and in the Code 128
    bool numberOnly = false;
    QString lot, supplier, item, station;
    QDate date;

    // The DataMatrix's text: "<lot>;<crate>".
    QString dataMatrixText() const { return lot + u';' + crate; }
};

// A label with its barcodes encoded; a barcode zint refused is absent.
struct PreparedLabel {
    CrateLabel label;
    std::optional<Barcode> code128, dataMatrix;
};

struct PreparedLabels {
    QList<PreparedLabel> labels;
    // Per barcode zint refused: which label, which barcode and zint's reason.
    QStringList problems;
};

PreparedLabels prepareLabels(const QList<CrateLabel> &labels);

// The labels of the crates from first to last, numbers only.
QList<CrateLabel> crateNumberLabels(int first, int last);

// A range of crate numbers as the clerk types it: "100-199" (also with an en
// dash or blanks around the numbers) or one number, each end read by
// crateNumberOf. Throws std::invalid_argument with a Czech message for an
// empty or reversed range or an end that names no crate.
std::pair<int, int> parseCrateRange(const QString &text);

} // namespace vorlina
