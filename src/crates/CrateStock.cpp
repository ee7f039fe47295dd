/*
 * Reads crate numbers out of text and crate rows out of sklpalety, and words what a row means for
 * the clerk. Reads by crate, list or lot are decoded at once into CrateRow values that no longer
 * need their query. The read of the whole stock returns a Snapshot instead, which keeps its query,
 * works out the states up front and decodes a row on request. Both routes judge a crate by
 * stockState.
 */
#include "crates/CrateStock.h"

#include "common/CommaList.h"
#include "platform/data/Query.h"

#include <algorithm>
#include <stdexcept>

namespace vorlina {

namespace {

constexpr QChar CR = u'\r';

// The fields a crate row is read from, looked up once per result.
struct RowFields {
    // The members are references into the query, so it must be open before this runs and must
    // outlive the object. They follow its current record: readRows looks them up once and calls
    // read() after each next().
    explicit RowFields(const data::Query &q)
        : cislo(q.fieldByName(u"cislo")), zustatek(q.fieldByName(u"zustatek")),
          typzbozi(q.fieldByName(u"typzbozi")), partiecela(q.fieldByName(u"partiecela")),
          mj(q.fieldByName(u"mj")), nazevosiva(q.fieldByName(u"nazevosiva")),
          lomeni(q.fieldByName(u"lomeni")), datumbal(q.fieldByName(u"datumbal")),
          ppohyb(q.fieldByName(u"ppohyb")), cpc(q.fieldByName(u"cpc"))
    {
    }

    // The row at the query's current record.
    CrateRow read() const
    {
        CrateRow row;
        row.cislo = cislo.asInteger();
        row.zustatekNull = zustatek.isNull();
        row.zustatek = zustatek.asString();
        row.balance = zustatek.asFloat();
        row.typzbozi = typzbozi.asString();
        row.partiecela = partiecela.asString();
        row.mj = mj.asString();
        row.nazevosiva = nazevosiva.asString();
        row.datumbal = datumbal.asDate();
        row.ppohyb = ppohyb.asString();
        row.cpc = cpc.asString();
        row.shownZustatek = zustatek.displayText();
        row.shownLomeni = lomeni.displayText();
        row.shownDatumbal = datumbal.displayText();
        return row;
    }

    const data::Field &cislo, &zustatek, &typzbozi, &partiecela, &mj, &nazevosiva, &lomeni, &datumbal,
        &ppohyb, &cpc;
};

// Every row of a stock statement, opened here.
QList<CrateRow> readRows(data::Query &stock)
{
    stock.open();
    QList<CrateRow> found;
    if (stock.isEmpty())
        return found;
    const RowFields fields(stock);
    for (stock.first(); !stock.eof(); stock.next())
        found << fields.read();
    return found;
}

} // namespace

std::optional<int> crateNumberOf(QStringView text)
{
    const auto blank = [](QChar c) { return c.unicode() <= u' '; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    int number = 0;
    for (const QChar c : text) {
        // A plain range check, because QChar::isDigit would also accept the digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
        // Checked after every digit, so number is at most 4300 before a step and 43009 after it:
        // no length of input overflows the int. "04300" runs 0, 4, 43, 430, 4300 and passes;
        // "4301" is refused at its last digit.
        if (number > maxCrateNumber)
            return std::nullopt;
    }
    return number;
}

int parseCrateNumber(QStringView text)
{
    if (const std::optional<int> crate = crateNumberOf(text))
        return *crate;
    throw std::invalid_argument(
        QStringLiteral("Číslo bedny musí být celé číslo od 0 do %1.").arg(maxCrateNumber).toStdString());
}

QList<int> crateNumbersOf(const QString &list)
{
    QList<int> crates;
    for (const QString &item : readCommaList(list))
        if (const std::optional<int> crate = crateNumberOf(item))
            crates << *crate;
    return crates;
}

StockState stockState(bool balanceIsNull, double balance, const QString &type)
{
    // Type "0" decides first: such a crate is free even with a balance of 12.5 or with none
    // recorded. Otherwise only an exact 0 is free, so a negative balance counts as Holding.
    if (type == u"0" || (!balanceIsNull && balance == 0))
        return StockState::Free;
    return balanceIsNull ? StockState::Unknown : StockState::Holding;
}

bool CrateRow::sameFilling(const CrateRow &other) const
{
    // The balance is compared as stored text, so "5.0" and "5.00" differ. ppohyb and cpc can
    // reveal a refill that ended with the same lot and balance.
    return cislo == other.cislo && zustatekNull == other.zustatekNull && zustatek == other.zustatek &&
           typzbozi == other.typzbozi && partiecela == other.partiecela && ppohyb == other.ppohyb &&
           cpc == other.cpc;
}

std::optional<CrateRow> CrateStock::row(int crate)
{
    data::Query stock(&m_connection);
    stock.sql() << QStringLiteral("select * from sklpalety") << QStringLiteral("where cislo = :cislo");
    stock.setParam(QStringLiteral("cislo"), crate);
    stock.open();
    if (stock.isEmpty())
        return std::nullopt;
    return RowFields(stock).read();
}

QList<CrateRow> CrateStock::rows(const QList<int> &crates, bool forUpdate)
{
    // An empty list would give "in ()", a syntax error in SQL, so no statement is sent.
    if (crates.isEmpty())
        return {};
    data::Query stock(&m_connection);
    const QString markers = stock.setListParams(QStringLiteral("c"), crates);
    // In ascending order, so that stations lock the same crates in the same order.
    stock.sql() << QStringLiteral("select * from sklpalety")
                << QStringLiteral("where cislo in (") + markers + u')' << QStringLiteral("order by cislo")
                << (forUpdate ? QStringLiteral("for update") : QString());
    return readRows(stock);
}

QList<CrateRow> CrateStock::rowsOfLot(const QString &lot)
{
    data::Query stock(&m_connection);
    stock.sql() << QStringLiteral("select * from sklpalety") << QStringLiteral("where partiecela = :lot")
                << QStringLiteral("order by cislo");
    stock.setParam(QStringLiteral("lot"), lot);
    return readRows(stock);
}

CrateStock::Snapshot::Snapshot()
{
    // -1 marks a missing row because 0 is a real result position. Crates that all() finds no row
    // for keep these two defaults.
    m_rowOf.fill(-1);
    m_state.fill(StockState::Free);
}

// Defaulted here because the header only declares data::Query, and unique_ptr needs the full type
// to delete it.
CrateStock::Snapshot::~Snapshot() = default;
CrateStock::Snapshot::Snapshot(Snapshot &&) noexcept = default;
CrateStock::Snapshot &CrateStock::Snapshot::operator=(Snapshot &&) noexcept = default;

std::optional<CrateRow> CrateStock::Snapshot::row(int crate) const
{
    // There is no range check: crate must lie in 0 to maxCrateNumber. Although const, the method
    // moves the current record of the query it keeps.
    const int at = m_rowOf[size_t(crate)];
    // A default-constructed Snapshot has no query, but its positions are all -1, so it returns
    // here before m_rows is used.
    if (at < 0)
        return std::nullopt;
    m_rows->setRecNo(at);
    return RowFields(*m_rows).read();
}

int CrateStock::Snapshot::count(StockState state) const
{
    int n = 0;
    // Covers all 4301 slots, so crates without a row count as Free and the three states add up to
    // crateCount.
    for (const StockState s : m_state)
        n += s == state ? 1 : 0;
    return n;
}

CrateStock::Snapshot CrateStock::all()
{
    Snapshot snapshot;
    snapshot.m_rows = std::make_unique<data::Query>(&m_connection);
    data::Query &stock = *snapshot.m_rows;
    // The first three columns must keep this order, since the Column enum below reads them by
    // position 0, 1 and 2. RowFields finds its ten columns by name, so none of them may be
    // dropped.
    stock.sql()
        << QStringLiteral(
               "select cislo, zustatek, typzbozi, mj, partiecela, nazevosiva, lomeni, datumbal, CPC, PPOHYB")
        << QStringLiteral("from sklpalety")
        << QStringLiteral("where cislo between 0 and %1").arg(maxCrateNumber);
    stock.open();
    // The states straight from the cells: the details of a crate are decoded
    // only when asked for.
    enum Column { Cislo, Zustatek, Typzbozi };
    for (int pos = 0; pos < stock.recordCount(); ++pos) {
        const int cislo = stock.valueAt(pos, Cislo).toInt();
        if (cislo < 0 || cislo > maxCrateNumber)
            continue;
        snapshot.m_rowOf[size_t(cislo)] = pos;
        // The null flag has to go along with the number: an empty text converts to 0, which alone
        // would turn an unrecorded balance into Free instead of Unknown.
        snapshot.m_state[size_t(cislo)] =
            stockState(stock.isNullAt(pos, Zustatek), stock.textAt(pos, Zustatek).toDouble(),
                       stock.textAt(pos, Typzbozi));
    }
    return snapshot;
}

QString CrateStock::question(const CrateRow &row)
{
    return QStringLiteral("POZOR! Kontejner ") + QString::number(row.cislo) +
           QStringLiteral(" má zůstatek ") + row.shownZustatek + u' ' + row.mj + CR + row.nazevosiva + CR +
           row.partiecela + QStringLiteral(" / ") + row.shownLomeni + QStringLiteral("      ") +
           row.shownDatumbal + QStringLiteral("      typ ") + row.typzbozi + CR + QStringLiteral("Přepsat?");
}

QString CrateStock::sentence(const std::optional<CrateRow> &row)
{
    // A missing row gets its own wording, although the snapshot counts such a crate as Free.
    if (!row)
        return QStringLiteral("Sklad beden ji neeviduje.");
    switch (row->state()) {
    case StockState::Free:
        return QStringLiteral("Podle skladu je volná.");
    case StockState::Unknown:
        return row->partiecela.isEmpty()
                   ? QStringLiteral("Sklad u ní neuvádí zůstatek, není tedy známo, zda je volná.")
                   : QStringLiteral("Sklad u ní neuvádí zůstatek, není tedy známo, zda je volná; "
                                    "naposledy v ní byla partie %1.")
                         .arg(row->partiecela);
    case StockState::Holding:
        break;
    }
    return row->partiecela.isEmpty() ? QStringLiteral("Podle skladu drží zboží bez uvedené partie.")
                                     : QStringLiteral("Podle skladu drží partii %1.").arg(row->partiecela);
}

} // namespace vorlina
