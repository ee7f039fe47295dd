#pragma once

#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QString>

namespace vorlina {

// A length in millimetres as the clerk reads it: "99,1".
QString millimetres(double value);

// Where labels go on the pages, all in millimetres: a roll of single labels
// (one label a page of the label's size) or a sheet of equal labels in
// columns and rows.
struct LabelLayout {
    enum class Kind { Roll, Sheet };
    Kind kind = Kind::Roll;
    QSizeF page{100, 50};  // the page, for a roll the label itself
    QSizeF label{100, 50}; // one label
    int columns = 1, rows = 1;
    QPointF origin{0, 0}; // the top left label's top left corner on the page
    double padding = 3;   // kept free inside each label's edges

    static LabelLayout roll(QSizeF label);
    // The labels' grid centred on an A4 page when no margins are given.
    static LabelLayout sheet(int columns, int rows, QSizeF label, double left = -1, double top = -1);

    int perPage() const { return columns * rows; }
    // The rectangle of the index-th label of a page, left to right, top to bottom.
    QRectF labelRect(int index) const;
    // The page as it leaves the printer: its width across the print head, its
    // height along the feed; A4 by its name.
    QPageSize pageSize() const;
    // How far, per side, the contents (inside the padding) of the first
    // `labels` positions of a page (all of them when more) reach into
    // `unreachable`, a printer's hardware margins; all in millimetres.
    QMarginsF contentsCutBy(const QMarginsF &unreachable, qsizetype labels) const;
    // "role 100 × 50 mm", "arch A4, 3 × 8 štítků 70 × 37 mm"
    QString description() const;
    // An empty text, or what makes the layout unusable (labels off the page,
    // no labels, too small to hold the barcodes).
    QString problem() const;
};

// The station's two layouts and which of them it uses, from its settings
// file (section [Stitky], see the README); missing or unreadable values take
// the defaults.
struct LabelLayouts {
    LabelLayout roll = LabelLayout::roll({100, 50});
    LabelLayout sheet = LabelLayout::sheet(3, 8, {70, 37});
    LabelLayout::Kind chosen = LabelLayout::Kind::Roll;

    const LabelLayout &current() const { return chosen == LabelLayout::Kind::Roll ? roll : sheet; }

    static LabelLayouts read(const QString &iniPath);
};

} // namespace vorlina
