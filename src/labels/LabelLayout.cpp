/*
 * Computes where labels sit on a page and reads the station's two layouts from its settings.
 * Positions all come from labelRect(), which both the check for labels off the page and the
 * comparison with a printer's margins build on. Reading does not reject a layout that cannot work:
 * problem() has to be asked before the layout is used.
 */
#include "labels/LabelLayout.h"

#include "platform/sys/IniFile.h"

#include <QLocale>
#include <algorithm>

namespace vorlina {

namespace {

const QSizeF a4{210, 297};
const QString section = QStringLiteral("Stitky");
// Smallest label that still holds the number, a readable Code 128 and a DataMatrix.
constexpr double minWidth = 40, minHeight = 20;

} // namespace

// Four significant digits, with no trailing zeros: 99.1 gives "99,1" and 100 gives "100".
QString millimetres(double value)
{
    return QLocale(QLocale::Czech).toString(value, 'g', 4);
}

LabelLayout LabelLayout::roll(QSizeF label)
{
    LabelLayout layout;
    layout.kind = Kind::Roll;
    layout.page = label;
    layout.label = label;
    return layout;
}

LabelLayout LabelLayout::sheet(int columns, int rows, QSizeF label, double left, double top)
{
    LabelLayout layout;
    layout.kind = Kind::Sheet;
    layout.page = a4;
    layout.label = label;
    layout.columns = columns;
    layout.rows = rows;
    // A negative margin asks for centring, each side on its own. With 3 × 8 labels of 70 × 37 mm
    // the left margin is (210 − 210) / 2 = 0 and the top one (297 − 296) / 2 = 0.5 mm.
    layout.origin = QPointF(left >= 0 ? left : (a4.width() - columns * label.width()) / 2,
                            top >= 0 ? top : (a4.height() - rows * label.height()) / 2);
    layout.padding = 2;
    return layout;
}

QRectF LabelLayout::labelRect(int index) const
{
    // With 3 columns, index 4 is column 1, row 1. Columns must not be 0 here, as it is the
    // divisor.
    const int column = index % columns, row = index / columns;
    return QRectF(origin + QPointF(column * label.width(), row * label.height()), label);
}

QPageSize LabelLayout::pageSize() const
{
    if (kind == Kind::Sheet && page == a4)
        return QPageSize(QPageSize::A4);
    // As it is, never turned: a label printer's driver rasterises the page as
    // it comes, its width across the head.
    return QPageSize(page, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QMarginsF LabelLayout::contentsCutBy(const QMarginsF &unreachable, qsizetype labels) const
{
    const QRectF reach = QRectF(QPointF(0, 0), page).marginsRemoved(unreachable);
    QMarginsF cut;
    // A last page that is only partly filled is judged by the positions it uses, so empty ones
    // cannot cause a warning.
    for (int i = 0; i < std::min<qsizetype>(labels, perPage()); ++i) {
        const QRectF contents = labelRect(i).adjusted(padding, padding, -padding, -padding);
        // The cut starts at 0 and only grows, so a side with room to spare stays 0. With an
        // unreachable left margin of 5 mm, a label at 0 with 2 mm padding is cut by 3 mm.
        cut.setLeft(std::max(cut.left(), reach.left() - contents.left()));
        cut.setTop(std::max(cut.top(), reach.top() - contents.top()));
        cut.setRight(std::max(cut.right(), contents.right() - reach.right()));
        cut.setBottom(std::max(cut.bottom(), contents.bottom() - reach.bottom()));
    }
    return cut;
}

QString LabelLayout::description() const
{
    if (kind == Kind::Roll)
        return QStringLiteral("role, štítek %1 × %2 mm")
            .arg(millimetres(label.width()), millimetres(label.height()));
    return QStringLiteral("arch A4, %1 × %2 štítků %3 × %4 mm")
        .arg(columns)
        .arg(rows)
        .arg(millimetres(label.width()), millimetres(label.height()));
}

QString LabelLayout::problem() const
{
    // This check comes first because labelRect() below divides by the columns.
    if (columns < 1 || rows < 1)
        return QStringLiteral("Arch nemá žádný štítek.");
    if (label.width() < minWidth || label.height() < minHeight)
        return QStringLiteral("Štítek %1 × %2 mm je menší než nejmenší možný (%3 × %4 mm).")
            .arg(millimetres(label.width()), millimetres(label.height()), millimetres(minWidth),
                 millimetres(minHeight));
    const QRectF last = labelRect(perPage() - 1);
    // The 0.01 mm allows for rounding in the sums, so a grid that fills the page exactly is not
    // refused.
    if (origin.x() < 0 || origin.y() < 0 || last.right() > page.width() + 0.01 ||
        last.bottom() > page.height() + 0.01)
        return QStringLiteral("Štítky (%1) se nevejdou na stránku.").arg(description());
    return {};
}

LabelLayouts LabelLayouts::read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const auto number = [&](const QString &key, double fallback) {
        bool ok = false;
        // A decimal comma is accepted as well as a point. A negative number counts as unreadable,
        // so for the sheet's margins it ends in the fallback −1, which means centring.
        const double value = ini.readString(section, key, QString()).replace(u',', u'.').toDouble(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    LabelLayouts layouts;
    layouts.roll = LabelLayout::roll(
        {number(QStringLiteral("RoleSirka"), 100), number(QStringLiteral("RoleVyska"), 50)});
    // Fractions are cut off: 3.9 columns become 3, and 0.5 becomes 0, which problem() then
    // refuses.
    layouts.sheet = LabelLayout::sheet(
        int(number(QStringLiteral("ArchSloupcu"), 3)), int(number(QStringLiteral("ArchRadku"), 8)),
        {number(QStringLiteral("ArchSirka"), 70), number(QStringLiteral("ArchVyska"), 37)},
        number(QStringLiteral("ArchOkrajVlevo"), -1), number(QStringLiteral("ArchOkrajNahore"), -1));
    const QString chosen = ini.readString(section, QStringLiteral("Rozvrzeni"), QStringLiteral("role"));
    layouts.chosen = chosen.compare(QStringLiteral("arch"), Qt::CaseInsensitive) == 0
                         ? LabelLayout::Kind::Sheet
                         : LabelLayout::Kind::Roll;
    return layouts;
}

} // namespace vorlina
