#include "crates/DeliveryCratesReader.h"

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

namespace vorlina {

namespace {

void run(data::Connection &connection, const QString &statement)
{
    data::Query query(&connection);
    query.sql() << statement;
    query.execSql();
}

// A read-only transaction whose statements all read one snapshot, taken when
// it starts; ended when it goes away. Repeatable read, whatever the server's
// default, so the snapshot holds for every statement.
class Snapshot {
public:
    explicit Snapshot(data::Connection &connection) : m_connection(connection)
    {
        run(m_connection, QStringLiteral("set transaction isolation level repeatable read"));
        run(m_connection, QStringLiteral("start transaction with consistent snapshot, read only"));
    }
    ~Snapshot()
    {
        if (m_connection.lost() || !m_connection.connected())
            return; // the server ended it with the connection
        try {
            run(m_connection, QStringLiteral("commit"));
        } catch (...) {
            // Nothing was written: a snapshot that ends badly loses nothing.
        }
    }
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;

private:
    data::Connection &m_connection;
};

bool holdsSomething(const CrateRow &row)
{
    return row.state() != StockState::Free;
}

} // namespace

std::function<void()> &DeliveryCratesReader::betweenReads()
{
    static std::function<void()> hook;
    return hook;
}

std::optional<DeliveryCratesReading> DeliveryCratesReader::read(int id)
{
    const Snapshot snapshot(m_connection);
    return readAsItStands(id);
}

std::optional<DeliveryCratesReading> DeliveryCratesReader::readAsItStands(int id)
{
    data::Query row(&m_connection);
    row.sql() << QStringLiteral("select bedny, PARTIECELA, NAZEVPODNI, NAZEVOSIVA, DATUM from pp_bedny")
              << QStringLiteral("where id = :id");
    row.setParam(QStringLiteral("id"), id);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    DeliveryCratesReading delivery;
    delivery.id = id;
    delivery.bedny = row.fieldByName(u"bedny").asString();
    delivery.lot = row.fieldByName(u"PARTIECELA").asString();
    delivery.supplier = row.fieldByName(u"NAZEVPODNI").asString();
    delivery.item = row.fieldByName(u"NAZEVOSIVA").asString();
    delivery.date = row.fieldByName(u"DATUM").asDate();
    for (const int crate : crateNumbersOf(delivery.bedny))
        if (!delivery.stored.contains(crate))
            delivery.stored << crate;
    if (const auto &hook = betweenReads())
        hook();

    // A stored crate holding a lot other than the delivery's is still its own
    // when no other delivery has that lot (the delivery's lot was corrected
    // after the crate was filled); otherwise another delivery took it over.
    QStringList otherLots;
    for (const CrateRow &crate : CrateStock(m_connection).rows(delivery.stored)) {
        delivery.rows.insert(crate.cislo, crate);
        if (holdsSomething(crate) && crate.partiecela != delivery.lot &&
            !otherLots.contains(crate.partiecela))
            otherLots << crate.partiecela;
    }
    if (otherLots.isEmpty())
        return delivery;
    data::Query others(&m_connection);
    others.sql() << QStringLiteral("select distinct PARTIECELA from pp_bedny")
                 << QStringLiteral("where id <> :id and PARTIECELA in (") +
                        others.setListParams(QStringLiteral("l"), otherLots) + u')';
    others.setParam(QStringLiteral("id"), id);
    others.open();
    QStringList ofOthers;
    for (others.first(); !others.eof(); others.next())
        ofOthers << others.field(0).asString();
    for (const CrateRow &crate : std::as_const(delivery.rows))
        if (holdsSomething(crate) && crate.partiecela != delivery.lot && ofOthers.contains(crate.partiecela))
            delivery.foreign.insert(crate.cislo);
    return delivery;
}

} // namespace vorlina
