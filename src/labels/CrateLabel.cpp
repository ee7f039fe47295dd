/*
 * Turns crates into labels ready to print. A typed range is parsed into two ends, those become
 * number-only labels, and preparing encodes the barcodes of each label, whatever its source. A
 * barcode that cannot be encoded costs a line in the problems, not the label.
 */
#include "labels/CrateLabel.h"

#include "crates/CrateStock.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace vorlina {

namespace {

// An empty result means zint refused the text. The reason is then already in problems, so the
// caller has nothing to report.
std::optional<Barcode> encoded(const CrateLabel &label, Barcode::Kind kind, QStringList &problems)
{
    const bool code128 = kind == Barcode::Kind::Code128;
    std::variant<Barcode, QString> result =
        Barcode::encode(kind, code128 ? label.crate : label.dataMatrixText());
    if (Barcode *barcode = std::get_if<Barcode>(&result))
        return std::move(*barcode);
    problems << QStringLiteral("Štítek bedny %1: kód %2 nelze vytvořit (%3); štítek se tiskne bez něj.")
                    .arg(label.crate, code128 ? QStringLiteral("Code 128") : QStringLiteral("DataMatrix"),
                         std::get<QString>(result));
    return std::nullopt;
}

} // namespace

PreparedLabels prepareLabels(const QList<CrateLabel> &labels)
{
    PreparedLabels prepared;
    prepared.labels.reserve(labels.size());
    for (const CrateLabel &label : labels) {
        // Code 128 is encoded before the DataMatrix, so a label that fails both adds its two lines
        // in that order.
        PreparedLabel one{label, encoded(label, Barcode::Kind::Code128, prepared.problems), std::nullopt};
        if (!label.numberOnly)
            one.dataMatrix = encoded(label, Barcode::Kind::DataMatrix, prepared.problems);
        prepared.labels << std::move(one);
    }
    return prepared;
}

QList<CrateLabel> crateNumberLabels(int first, int last)
{
    QList<CrateLabel> labels;
    // Both ends are included: 100 to 102 gives three labels, 100 to 100 gives one.
    for (int crate = first; crate <= last; ++crate) {
        CrateLabel label;
        label.crate = QString::number(crate);
        label.numberOnly = true;
        labels << label;
    }
    return labels;
}

std::pair<int, int> parseCrateRange(const QString &text)
{
    // Blanks as the crate number rule has them: characters up to U+0020.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; }))
        throw std::invalid_argument("Zadejte rozsah čísel beden, například 100–199.");
    // "100" has no dash and stays one part, so first() and last() below are the same text and the
    // range is 100–100. "1-2-3" gives three parts and is refused.
    const QStringList ends = text.split(QRegularExpression(QStringLiteral("[-–]")));
    if (ends.size() > 2)
        throw std::invalid_argument("Rozsah čísel beden se zadává jako dvě čísla, například 100–199.");
    // Each end is read as any crate number is.
    const int first = parseCrateNumber(ends.first());
    const int last = parseCrateNumber(ends.last());
    if (last < first)
        throw std::invalid_argument(
            QStringLiteral("Rozsah %1–%2 je obrácený: první číslo musí být nejvýše druhé.")
                .arg(first)
                .arg(last)
                .toStdString());
    return {first, last};
}

} // namespace vorlina
