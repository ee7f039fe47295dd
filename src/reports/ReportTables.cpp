/*
 * Turns report data into rows for windows, printing and export. overviewTable and lotHistoryTable
 * build a TableData whole, with an empty QVariant wherever a column has nothing to say.
 * MainListExport holds no rows: its constructor looks up the query's field indexes once, and cells
 * then decodes one record per call from the stored bytes. The order of listColumns ties its parts
 * together, since columns, m_fields and cells all walk that list by position and add the crate
 * count last.
 */
#include "reports/ReportTables.h"

#include "crates/CrateStock.h"
#include "platform/data/Query.h"
#include "platform/sys/Cp1250.h"

#include <optional>

namespace vorlina {

namespace {

// The crates of a list in the plain form the program writes ("3,7,12": items
// of one to four digits naming crates, one comma between), counted on its
// bytes; none for any other list, which crateNumbersOf reads.
std::optional<qsizetype> plainCrateCount(QByteArrayView list)
{
    // items counts the commas passed, so the last item is added at the end: "3,7,12" gives 2 + 1 =
    // 3.
    qsizetype items = 0;
    int digits = 0, value = 0;
    for (const char c : list) {
        if (c == ',') {
            // An empty item, as in ",3" or "3,,7", makes the list not plain.
            if (digits == 0)
                return std::nullopt;
            ++items;
            digits = value = 0;
            continue;
        }
        // The limit of four digits is tested before value grows, so value stays at 9999 or less
        // and cannot overflow.
        if (c < '0' || c > '9' || ++digits > 4)
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > maxCrateNumber)
            return std::nullopt;
    }
    // An empty or null list is plain and names no crates; without this test it would look like a
    // list ending in a comma, which the next line turns down.
    if (list.isEmpty())
        return 0;
    return digits == 0 ? std::nullopt : std::optional<qsizetype>(items + 1);
}

} // namespace

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to its source file.
const QString noCratesText = QStringLiteral("bez beden");
const QString unlistedText = QStringLiteral("žádný návoz partie ji neuvádí");

TableData overviewTable(const ReceiptOverview &overview)
{
    TableData table;
    table.name = QStringLiteral("Přehled příjmu");
    table.header = {{QStringLiteral("Datum"), 12},
                    {QStringLiteral("Druh"), 30},
                    {QStringLiteral("Návozů"), 10},
                    {QStringLiteral("Beden"), 10}};
    for (const ReceiptCount &row : overview.rows)
        table.rows << QVariantList{row.day, row.crop, qint64(row.deliveries), row.crates};
    // Taken after the day rows and before the totals. With 5 day rows and 2 crops it is 5: rows 5
    // and 6 hold the crop totals and row 7 the grand total. The grand total is added even to an
    // empty overview, so the index points at an existing row.
    table.totalsFrom = int(table.rows.size());
    for (const ReceiptCount &total : overview.cropTotals)
        table.rows << QVariantList{QVariant(), QStringLiteral("Celkem %1").arg(total.crop),
                                   qint64(total.deliveries), total.crates};
    table.rows << QVariantList{QVariant(), QStringLiteral("Celkem"), qint64(overview.deliveries),
                               overview.crates};
    return table;
}

TableData lotHistoryTable(const LotHistory &history)
{
    TableData table;
    table.name = QStringLiteral("Historie partie");
    table.header = {{QStringLiteral("Datum"), 12},
                    {QStringLiteral("Dodavatel"), 32},
                    {QStringLiteral("Položka"), 32},
                    {QStringLiteral("Bedna"), 8},
                    {QStringLiteral("Stav nyní"), 36}};
    // An invalid date becomes an empty QVariant, so the cell counts as having no value rather than
    // as a date.
    const auto date = [](const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    for (const LotDelivery &d : history.deliveries) {
        // The loop below adds nothing for such a delivery, so this row keeps it in the table;
        // noCratesText stands in the state column.
        if (d.crates.isEmpty())
            table.rows << QVariantList{date(d.datum), d.dodavatel, d.polozka, QVariant(), noCratesText};
        for (const LotCrate &c : d.crates)
            table.rows << QVariantList{date(d.datum), d.dodavatel, d.polozka, qint64(c.crate), c.stateText()};
    }
    // These crates have no delivery to take a date or supplier from: unlistedText fills the
    // supplier column, and the item comes from the stock record if there is one.
    for (const LotCrate &c : history.unlisted)
        table.rows << QVariantList{QVariant(), unlistedText, c.stock ? c.stock->nazevosiva : QString(),
                                   qint64(c.crate), c.stateText()};
    return table;
}

const QList<MainListExport::Column> &MainListExport::listColumns()
{
    // Built on the first call and shared from then on. A column added here appears in the titles
    // and the cells alike, with no index to adjust elsewhere.
    static const QList<Column> columns = {
        {QStringLiteral("DATUM"), QStringLiteral("Datum"), Column::Date, 11},
        {QStringLiteral("ROK"), QStringLiteral("Rok"), Column::Year, 6},
        {QStringLiteral("CISLO_PRIH"), QStringLiteral("Přihláška"), Column::Text, 10},
        {QStringLiteral("PODNIK"), QStringLiteral("Žadatel"), Column::Text, 8},
        {QStringLiteral("PARTIECELA"), QStringLiteral("Partie"), Column::Text, 18},
        {QStringLiteral("NAZ_DRU"), QStringLiteral("Druh"), Column::Text, 20},
        {QStringLiteral("NAZ_ODRU"), QStringLiteral("Odrůda"), Column::Text, 16},
        {QStringLiteral("STUPEN"), QStringLiteral("Generace"), Column::Text, 8},
        {QStringLiteral("ICO"), QStringLiteral("IČO"), Column::Text, 10},
        {QStringLiteral("NAZEVPODNI"), QStringLiteral("Dodavatel"), Column::Text, 32},
        {QStringLiteral("KODPAR"), QStringLiteral("Kód partnera"), Column::Text, 10},
        {QStringLiteral("NOMENKLA"), QStringLiteral("Nomenklatura"), Column::Text, 12},
        {QStringLiteral("NAZEVOSIVA"), QStringLiteral("Položka"), Column::Text, 32},
        {QStringLiteral("DRUH"), QStringLiteral("Kód druhu"), Column::Whole, 8},
        {QStringLiteral("ODRUDA"), QStringLiteral("Kód odrůdy"), Column::Whole, 8},
        {QStringLiteral("bedny"), QStringLiteral("Bedny"), Column::Text, 30},
    };
    return columns;
}

// Keeps a reference to the query, which must outlive this object. A field the query lacks is
// stored as -1, so its column stays in the export with empty cells.
MainListExport::MainListExport(const data::Query &list) : m_list(list)
{
    for (const Column &column : listColumns()) {
        const data::Field *field = list.findField(column.field);
        m_fields << (field ? field->index() : -1);
    }
    // Looked up apart from m_fields because the crate count needs the raw list whatever place its
    // text column has.
    if (const data::Field *field = list.findField(QStringLiteral("bedny")))
        m_bedny = field->index();
}

QList<ExportColumn> MainListExport::columns() const
{
    QList<ExportColumn> columns;
    for (const Column &column : listColumns())
        columns << ExportColumn{column.title, column.width};
    // Must stay last, as cells appends the count after the listed columns.
    columns << ExportColumn{QStringLiteral("Počet beden"), 8};
    return columns;
}

qint64 MainListExport::rowCount() const
{
    return m_list.active() ? m_list.recordCount() : 0;
}

// Appends to out without clearing it, which the caller does between rows. Each column adds exactly
// one value, on whichever path, or later values would slide under the wrong titles.
void MainListExport::cells(qint64 row, QVariantList &out) const
{
    const int pos = int(row);
    const QList<Column> &columns = listColumns();
    for (int c = 0; c < columns.size(); ++c) {
        const int field = m_fields[c];
        const QByteArray bytes = field >= 0 ? m_list.rawAt(pos, field) : QByteArray();
        // A missing field and a null value both end here. An empty value that is not null goes on
        // and, in a text column, becomes an empty string.
        if (bytes.isNull()) {
            out << QVariant();
            continue;
        }
        const QString text = cp1250::decode(bytes);
        bool whole = false;
        // Within this switch, continue goes to the next column because the value is already added,
        // while break falls to the line that adds the plain text.
        switch (columns[c].kind) {
        case Column::Date: {
            // Only the first ten characters are read, so "2024-03-05 00:00:00" gives 5 March 2024.
            // An unreadable date leaves the cell empty instead of showing its text.
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            out << (date.isValid() ? QVariant(date) : QVariant());
            continue;
        }
        case Column::Whole:
        case Column::Year: {
            const qint64 value = text.toLongLong(&whole);
            // A year becomes a number only if it prints back the same: "2024" does, "05" would
            // turn into 5 and so stays text. A Whole column takes "05" as 5.
            if (whole && (columns[c].kind == Column::Whole || text == QString::number(value))) {
                out << value;
                continue;
            }
            break;
        }
        case Column::Text:
            break;
        }
        out << text;
    }
    const QByteArray bedny = m_bedny >= 0 ? m_list.rawAt(pos, m_bedny) : QByteArray();
    // Counting on the bytes spares most of the work for plain lists; only the others are decoded
    // and parsed into crate numbers.
    const std::optional<qsizetype> plain = plainCrateCount(bedny);
    out << qint64(plain ? *plain : crateNumbersOf(cp1250::decode(bedny)).size());
}

} // namespace vorlina
