/*
 * Judges whether a printer can carry the layout's page and how much of the labels its hardware
 * margins would cost. The page is checked first, and a refusal ends the work with the cut left at
 * zero. Otherwise the cut is measured per side and worded as a question when it is large enough to
 * matter. When neither text is filled, the labels fit.
 */
#include "labels/PrinterFit.h"

#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vorlina {

namespace {

// Less than this is rounding, not a cut.
constexpr double unseen = 0.01;
// How far a printer's page may differ from the layout's: a driver names its
// sizes in whole points.
constexpr double pageSlack = 0.5;

bool hasPage(const QPrinterInfo &printer, QSizeF page)
{
    // Such a printer takes the layout's size as it is, so its list of named sizes does not matter.
    if (printer.supportsCustomPageSizes())
        return true;
    const QList<QPageSize> sizes = printer.supportedPageSizes();
    return std::any_of(sizes.begin(), sizes.end(), [page](const QPageSize &size) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        // Width is compared with width: a size listed as 297 × 210 does not match a page of 210 ×
        // 297.
        return std::abs(mm.width() - page.width()) <= pageSlack &&
               std::abs(mm.height() - page.height()) <= pageSlack;
    });
}

// "2,2 mm vlevo": a tenth of a millimetre at least, so that no cut reads as none.
QString side(double mm, const char *where)
{
    // 2.17 is shown as 2,2; 0.03 would round to 0,0 and is raised to 0,1.
    const double shown = std::max(0.1, std::round(mm * 10) / 10);
    return QStringLiteral("%1 mm %2")
        .arg(QLocale(QLocale::Czech).toString(shown, 'f', 1), QString::fromUtf8(where));
}

} // namespace

PrinterFit printerFit(const QPrinter &printer, bool pageTaken, const LabelLayout &layout, qsizetype labels)
{
    PrinterFit fit;
    const QString name = printer.printerName();
    // Two separate checks: pageTaken tells of the layout set on the QPrinter, hasPage() of the
    // sizes the printer itself reports. Either one failing refuses.
    if (!pageTaken || !hasPage(QPrinterInfo(printer), layout.page)) {
        fit.refusal = QStringLiteral("Tiskárna %1 nemá stránku %2 × %3 mm, na kterou se tisknou štítky (%4). "
                                     "Zvolte jiné rozvržení nebo tiskárnu.")
                          .arg(name, millimetres(layout.page.width()), millimetres(layout.page.height()),
                               layout.description());
        return fit;
    }
    QPageLayout page = printer.pageLayout();
    // Converts this copy before its margins are read, since they come in the layout's units; the
    // printer keeps its own.
    page.setUnits(QPageLayout::Millimeter);
    fit.cut = layout.contentsCutBy(page.minimumMargins(), labels);
    QStringList sides;
    if (fit.cut.left() > unseen)
        sides << side(fit.cut.left(), "vlevo");
    if (fit.cut.right() > unseen)
        sides << side(fit.cut.right(), "vpravo");
    if (fit.cut.top() > unseen)
        sides << side(fit.cut.top(), "nahoře");
    if (fit.cut.bottom() > unseen)
        sides << side(fit.cut.bottom(), "dole");
    // fit.cut may still hold amounts up to the threshold here; an empty question is what tells
    // that nothing noticeable is lost.
    if (sides.isEmpty())
        return fit;
    // Taken off to be joined by "a" instead of a comma: three sides read "x, y a z", two "x a y".
    // The return above guarantees there is one to take.
    const QString last = sides.takeLast();
    const QString lost =
        sides.isEmpty() ? last : sides.join(QStringLiteral(", ")) + QStringLiteral(" a ") + last;
    fit.question =
        QStringLiteral("Tiskárna %1 nedosáhne až k okrajům stránky: z obsahu štítků (%2) by se "
                       "nevytisklo %3.\rNic se neposune ani nezmenší; ztratí se jen to, co leží "
                       "mimo dosah tiskárny.\rTisknout přesto? (Ne: zpět do náhledu, kde lze zvolit "
                       "jiné rozvržení nebo tiskárnu.)")
            .arg(name, layout.description(), lost);
    return fit;
}

} // namespace vorlina
