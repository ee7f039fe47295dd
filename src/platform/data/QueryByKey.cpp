/*
 * Reads, refreshes, drops and inserts single records of an open query by the value of its key
 * column. A row is fetched anew from the update table, appended to the row store, and a record is
 * then pointed at it, so the store's older rows stay where they are. Record numbers index
 * m_physical (store row) and m_posOf (visible position, -1 if hidden), while m_all and m_order
 * list all and visible records in dataset order. The four have to change together, before the
 * signals go out.
 */
#include "platform/data/Query.h"

#include "platform/data/DbError.h"
#include "platform/data/EvalRecord.h"
#include "platform/data/FirstRowsMerge.h"
#include "platform/data/RowStore.h"
#include "platform/data/Statement.h"

namespace vorlina::data {

namespace {

// A backtick inside the name is doubled: a`b gives `a``b`.
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(u'`', QStringLiteral("``"));
    return u'`' + q + u'`';
}

} // namespace

// Checks neither name; requireUpdateKey() does so at each use. Opening in the background merges
// first rows only if the table was set before.
void Query::setUpdateTable(const QString &table, const QString &keyField)
{
    m_updateTable = table;
    m_keyField = keyField;
    m_updateTableSet = !table.isEmpty();
}

QString Query::requireUpdateKey() const
{
    if (m_updateTable.isEmpty() || m_keyField.isEmpty())
        throw DbError(0, QStringLiteral("Záznamy tohoto dotazu nelze zapisovat: chybí tabulka nebo klíč."));
    return checkedColumn(m_keyField);
}

// Returns the field's own spelling, whatever the case of name, and throws when no data field
// matches.
QString Query::checkedColumn(const QString &name) const
{
    for (const auto &f : m_dataFields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f->fieldName();
    throw DbError(0, QStringLiteral("Sloupec „%1“ dotaz nezná.").arg(name));
}

QVariant Query::currentKey() const
{
    requireRecord();
    return keyAt(m_pos);
}

// pos counts visible records from 0, the message from 1.
QVariant Query::keyAt(int pos) const
{
    requireActive();
    const QString key = requireUpdateKey();
    if (pos < 0 || pos >= int(m_order.size()))
        throw DbError(0, QStringLiteral("Záznam %1 neexistuje.").arg(pos + 1));
    EvalRecord eval(m_evalPhysical, physical(pos));
    const Field &f = fieldByName(key);
    if (f.isNull())
        throw DbError(0, QStringLiteral("Záznam nemá klíč %1.").arg(key));
    // recordsOfKey() compares in the same two ways, so a key returned here finds its record again.
    return f.isNumeric() ? QVariant(f.asLargeInt()) : QVariant(f.asString());
}

// Appends the table's row for key to the store and returns its row number, or -1 with the store
// unchanged when there is none. No record refers to the new row until the caller links it.
int Query::readRowByKey(const QVariant &key)
{
    const QString keyColumn = requireUpdateKey();
    QHash<QString, QVariant> params{{QStringLiteral("key"), key}};
    const StatementResult result = runStatement(
        *m_connection,
        QStringLiteral("select * from %1 where %2 = :key").arg(quoted(m_updateTable), quoted(keyColumn)),
        params, {});
    if (!result.rows || result.rows->rows() == 0)
        return -1;
    // Map the table's columns onto this query's data fields by name.
    std::vector<int> source(m_dataFields.size(), -1);
    for (size_t f = 0; f < m_dataFields.size(); ++f)
        for (size_t c = 0; c < result.columns.size(); ++c)
            if (result.columns[c].name.compare(m_dataFields[f]->fieldName(), Qt::CaseInsensitive) == 0) {
                source[f] = int(c);
                break;
            }
    // Store columns follow the order of m_dataFields. A field without a namesake in the table
    // keeps its nullptr and is stored as NULL.
    std::vector<const char *> cells(m_dataFields.size(), nullptr);
    std::vector<unsigned long> lengths(m_dataFields.size(), 0);
    for (size_t f = 0; f < m_dataFields.size(); ++f) {
        if (source[f] < 0)
            continue;
        const Cell cell = result.rows->cell(0, source[f]);
        cells[f] = cell.null ? nullptr : cell.data;
        lengths[f] = static_cast<unsigned long>(cell.size);
    }
    m_store->appendRow(cells.data(), lengths.data());
    return m_store->rows() - 1;
}

// The records whose key is key, visible or not (there is one unless the
// statement gives a row twice).
std::vector<int> Query::recordsOfKey(const QVariant &key) const
{
    const Field &f = fieldByName(requireUpdateKey());
    std::vector<int> records;
    for (const int record : m_all) {
        EvalRecord eval(m_evalPhysical, m_physical[size_t(record)]);
        // A NULL key matches nothing, not even a null key argument, which would otherwise convert
        // to 0 or an empty string.
        if (f.isNull())
            continue;
        if (f.isNumeric() ? f.asLargeInt() == key.toLongLong() : f.asString() == key.toString())
            records.push_back(record);
    }
    return records;
}

// Returns false, without asking the database, when no record has the key. Throws before changing
// any record when the table no longer has the row. Neither the filter nor the order is applied
// again.
bool Query::refreshByKey(const QVariant &key)
{
    requireActive();
    const std::vector<int> records = recordsOfKey(key);
    if (records.empty())
        return false;
    const int row = readRowByKey(key);
    if (row < 0)
        throw DbError(0, QStringLiteral("Záznam s klíčem %1 již v databázi není.").arg(key.toString()));
    for (const int record : records) {
        m_physical[size_t(record)] = row;
        if (const int pos = m_posOf[size_t(record)]; pos >= 0 && !controlsDisabled())
            emit recordChanged(pos);
    }
    if (m_pos >= 0 && std::find(records.begin(), records.end(), m_order[size_t(m_pos)]) != records.end())
        emit afterScroll(); // the current record's values changed
    return true;
}

void Query::dropByKey(const QVariant &key)
{
    requireActive();
    // The list is a copy, so removeRecord() may erase from m_all meanwhile.
    for (const int record : recordsOfKey(key))
        removeRecord(record);
}

// Takes a record out of the list; the next one (else the one before) becomes
// current when it was.
void Query::removeRecord(int record)
{
    // The record must still be in m_all. The merge needs its predecessor, so it is told before the
    // erase.
    const auto inAll = std::find(m_all.begin(), m_all.end(), record);
    if (m_merge)
        m_merge->removed(record, inAll == m_all.begin() ? FirstRowsMerge::beforeAll : *(inAll - 1));
    // The number is retired, not reused: new ones come from the size of m_physical, and other
    // records keep theirs.
    m_physical[size_t(record)] = -1;
    m_all.erase(inAll);
    const int pos = m_posOf[size_t(record)];
    m_posOf[size_t(record)] = -1;
    if (pos < 0)
        return;
    m_order.erase(m_order.begin() + pos);
    for (size_t p = size_t(pos); p < m_order.size(); ++p)
        m_posOf[size_t(m_order[p])] = int(p);
    // With five visible records, removing position 1 moves a current 3 to 2; removing a current 4
    // leaves 3, the new last one.
    const bool wasCurrent = pos == m_pos;
    if (pos < m_pos)
        --m_pos;
    else if (wasCurrent)
        m_pos = m_order.empty() ? -1 : std::min(m_pos, int(m_order.size()) - 1);
    m_bof = m_pos <= 0;
    m_eof = m_order.empty();
    if (!controlsDisabled())
        emit rowsRemoved(pos, pos);
    if (wasCurrent) {
        if (!controlsDisabled())
            emit currentChanged(m_pos);
        if (m_pos >= 0)
            emit afterScroll();
    }
}

void Query::refreshRecord()
{
    const QVariant key = currentKey();
    if (!refreshByKey(key))
        throw DbError(0, QStringLiteral("Záznam s klíčem %1 již v databázi není.").arg(key.toString()));
}

int Query::placeByKey(const QVariant &key, int pos)
{
    requireActive();
    const int row = readRowByKey(key);
    if (row < 0)
        throw DbError(0, QStringLiteral("Záznam s klíčem %1 nelze přečíst.").arg(key.toString()));

    // Before the record now at pos, in dataset order; rows still arriving never
    // bring it a second time.
    pos = std::clamp(pos, 0, int(m_order.size()));
    // Turns a visible position into an index in m_all: with records 0 to 3 and 1 hidden, pos 1 is
    // record 2, at index 2.
    const size_t at =
        pos < int(m_order.size())
            ? size_t(std::find(m_all.begin(), m_all.end(), m_order[size_t(pos)]) - m_all.begin())
            : m_all.size();
    // The number placeRecord() is about to give, so it must be read before that call.
    const int record = int(m_physical.size());
    if (const int placed = placeRecord(row, at); placed >= 0 && !controlsDisabled())
        emit rowsInserted(placed, placed);
    if (m_merge) {
        const Cell cell = m_store->cell(row, m_mergeKey);
        m_merge->hold(std::string(cell.data, cell.size), record, false);
    }
    const int newPos = positionOf(record);
    m_bof = m_eof = false;
    // A record the filter hides stays in m_all but does not become current; the position returned
    // is then that of the previous current record.
    if (newPos >= 0) {
        m_pos = newPos;
        if (!controlsDisabled())
            emit currentChanged(m_pos);
        emit afterScroll();
    }
    return m_pos;
}

} // namespace vorlina::data
