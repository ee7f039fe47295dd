#pragma once

#include "reports/LotHistory.h"
#include "reports/ReceiptOverview.h"
#include "reports/TableExport.h"

#include <QList>
#include <QVariantList>

namespace vorlina {

namespace data {
class Query;
}

// A table held whole: what a window shows, prints and exports alike.
class TableData : public ExportSource {
public:
    QString name;
    QList<ExportColumn> header;
    QList<QVariantList> rows;
    int totalsFrom = -1; // the first row of totals; -1: none

    QString sheetName() const override { return name; }
    QList<ExportColumn> columns() const override { return header; }
    qint64 rowCount() const override { return rows.size(); }
    void cells(qint64 row, QVariantList &out) const override { out = rows[row]; }
};

// The overview's table: a row per day and crop ("Datum", "Druh", "Návozů",
// "Beden"), then a total per crop and the total of the range.
TableData overviewTable(const ReceiptOverview &overview);

// The lot's table: a row per listed crate of each delivery ("Datum",
// "Dodavatel", "Položka", "Bedna", "Stav nyní"; a delivery without crates in
// one row with none), then the crates that no delivery lists.
TableData lotHistoryTable(const LotHistory &history);
// The lot history's row kinds, by the table's rows.
extern const QString noCratesText;
extern const QString unlistedText;

// The main list as it stands, every record in its order, its columns with
// their Czech titles and the number of crates each list names. Reads the
// records' stored bytes only, so it may run on another thread while the list
// stays as it is (no fetch under way).
class MainListExport : public ExportSource {
public:
    explicit MainListExport(const data::Query &list);

    QString sheetName() const override { return QStringLiteral("Návozy"); }
    QList<ExportColumn> columns() const override;
    qint64 rowCount() const override;
    void cells(qint64 row, QVariantList &out) const override;

    // The list's columns, field and title, in the export's order.
    struct Column {
        QString field;
        QString title;
        enum Kind { Text, Whole, Date, Year } kind;
        double width;
    };
    static const QList<Column> &listColumns();

private:
    const data::Query &m_list;
    QList<int> m_fields; // the query's field index of each column; -1 when it has none
    int m_bedny = -1;
};

} // namespace vorlina
