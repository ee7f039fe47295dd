/*
 * Runs a statement on a Connection and keeps its rows as a list with a current record, fields, a
 * filter and linked controls. open() fills the row store, builds the fields from the columns and
 * numbers the records. A visible position then leads through m_order to a record and through
 * m_physical to a row of the store; m_posOf leads back from record to position. Cell reads and
 * filters point m_evalPhysical at another row for a moment instead of moving m_pos. Navigation
 * needs an open query and waits for records a background fetch still has to bring.
 */
#include "platform/data/Query.h"

#include "platform/data/BackgroundFetch.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/EvalRecord.h"
#include "platform/data/FirstRowsMerge.h"
#include "platform/data/RowStore.h"
#include "platform/data/Statement.h"
#include "platform/sys/Cp1250.h"

#include <mysql.h>

namespace vorlina::data {

namespace {

// Unsigned columns take the next wider type where their range outgrows the signed one: SMALLINT
// UNSIGNED reaches 65535 and becomes Integer, INT UNSIGNED reaches 4294967295 and becomes
// LargeInt. MEDIUMINT fits Integer either way. Types without a case of their own end as Bytes or
// String.
FieldType fieldTypeOf(const ColumnInfo &c)
{
    // 63 is the server's binary character set. It alone tells BLOB from TEXT and BINARY from CHAR,
    // which share their type codes.
    const bool binary = c.charsetnr == 63;
    const bool isUnsigned = c.flags & UNSIGNED_FLAG;
    switch (c.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_YEAR:
        return FieldType::SmallInt;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? FieldType::Integer : FieldType::SmallInt;
    case MYSQL_TYPE_INT24:
        return FieldType::Integer;
    case MYSQL_TYPE_LONG:
        return isUnsigned ? FieldType::LargeInt : FieldType::Integer;
    case MYSQL_TYPE_LONGLONG:
        return FieldType::LargeInt;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return FieldType::Decimal;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldType::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldType::Date;
    case MYSQL_TYPE_TIME:
        return FieldType::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldType::DateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
        return binary ? FieldType::Blob : FieldType::Memo;
    case MYSQL_TYPE_BIT:
        return FieldType::Bytes;
    default:
        return binary ? FieldType::Bytes : FieldType::String;
    }
}

} // namespace

Query::Query(Connection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

// Defined here, where RowStore, BackgroundFetch and FirstRowsMerge are complete types; the header
// only declares them, and their unique_ptr members could not be destroyed there.
Query::~Query() = default;

void Query::setParam(const QString &name, const QVariant &value)
{
    // One leading colon is dropped and the case folded, so ":Id" and "ID" set the same parameter
    // and the later value replaces the earlier.
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    m_named.insert(key.toLower(), value);
}

void Query::setParam(int position, const QVariant &value)
{
    m_positional.insert(position, value);
}

// Values stay bound from one run to the next until cleared here. A single one left over also keeps
// open() from fetching in the background.
void Query::clearParams()
{
    m_named.clear();
    m_positional.clear();
}

void Query::open()
{
    // Closing comes first, so a statement that fails below leaves the query closed, not showing
    // the previous result.
    close();
    if (!m_connection)
        throw DbError(0, QStringLiteral("Dotaz nemá spojení s databází."));
    // Bound values need the prepared statement on the main connection. A text with markers but no
    // values set gets no fetchable text and falls through to the same path.
    if (m_background && m_named.isEmpty() && m_positional.isEmpty()) {
        if (const std::optional<QByteArray> text = fetchableText(sqlText())) {
            openInBackground(*text);
            return;
        }
    }
    StatementResult result = runStatement(*m_connection, sqlText(), m_named, m_positional);
    if (!result.hasRows)
        throw DbError(0, QStringLiteral("Příkaz nevrátil žádnou sadu řádků."));
    m_store = std::move(result.rows);
    setColumns(result.columns);
    startRecords();
}

// Field i reads column i of the store, so the fields must be made in column order. Until
// rebuildFields() runs at the end, m_fields still points at the fields destroyed here.
void Query::setColumns(const std::vector<ColumnInfo> &columns)
{
    m_dataFields.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo &c = columns[i];
        m_dataFields.push_back(
            std::make_unique<Field>(*this, int(i), c.name, fieldTypeOf(c), FieldKind::Data, int(c.length)));
    }
    // Unless the table was set by the caller, it is worked out anew on every open. Columns without
    // a table, such as expressions, do not count: id and name from one table plus a sum still give
    // that table, while columns from two tables leave both table and key empty.
    if (!m_updateTableSet) {
        m_updateTable.clear();
        m_keyField.clear();
        bool single = true;
        for (const ColumnInfo &c : columns) {
            if (c.table.isEmpty())
                continue;
            if (m_updateTable.isEmpty())
                m_updateTable = c.table;
            else if (m_updateTable != c.table)
                single = false;
            if ((c.flags & PRI_KEY_FLAG) && m_keyField.isEmpty())
                m_keyField = c.name;
        }
        if (!single) {
            m_updateTable.clear();
            m_keyField.clear();
        }
    }
    rebuildFields();
}

// Record numbers start out equal to row numbers, all in the store's order. They are kept in
// separate maps so that a record can later change its row or its place and keep its number, which
// is its bookmark.
void Query::recordsOfStore()
{
    const int rows = m_store->rows();
    m_physical.resize(size_t(rows));
    m_all.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        m_physical[size_t(r)] = m_all[size_t(r)] = r;
    rebuildOrder();
}

void Query::startRecords()
{
    // Set before the order is built, because that runs the filter, which may call methods that
    // demand an open query.
    m_active = true;
    recordsOfStore();
    m_pos = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();

    emitReset();
    emit afterOpen();
    if (!m_order.empty())
        emit afterScroll();
}

// Leaves an open result, its position and its fields untouched; only the two result numbers
// change.
qint64 Query::execSql()
{
    if (!m_connection)
        throw DbError(0, QStringLiteral("Dotaz nemá spojení s databází."));
    const StatementResult result = runStatement(*m_connection, sqlText(), m_named, m_positional);
    m_rowsAffected = result.affected;
    m_lastInsertId = result.insertId;
    return m_rowsAffected;
}

// Counts capacity, not size, since a vector keeps its allocated memory after it shrinks.
size_t Query::memoryUsed() const
{
    const size_t maps =
        (m_physical.capacity() + m_all.capacity() + m_order.capacity() + m_posOf.capacity()) * sizeof(int);
    return (m_store ? m_store->memoryUsed() : 0) + maps;
}

size_t Query::valueBytes() const
{
    return m_store ? m_store->valueBytes() : 0;
}

void Query::close()
{
    // A connection still being opened ahead is left to come up.
    if (m_fetching) {
        m_fetch->cancel();
        endFetch();
    }
    if (!m_active)
        return;
    m_active = false;
    m_store.reset();
    m_dataFields.clear();
    // Must follow the clearing of m_dataFields, or m_fields would keep pointers to destroyed
    // fields. The calculated and lookup fields remain and are numbered from 0 until the next open.
    rebuildFields();
    m_physical.clear();
    m_all.clear();
    m_order.clear();
    m_posOf.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    emitReset();
    emit afterClose();
}

void Query::rebuildFields()
{
    m_fields.clear();
    for (auto &f : m_dataFields)
        m_fields.push_back(f.get());
    for (auto &f : m_extraFields) {
        // Extra fields shift with the number of columns: after three data fields the first has
        // index 3, after five it has 5.
        f->m_index = int(m_fields.size());
        m_fields.push_back(f.get());
    }
}

Field &Query::addCalculatedField(const QString &name, FieldType type,
                                 std::function<QVariant(const Query &)> calculate)
{
    // The index 0 is provisional; rebuildFields() assigns the real one. The returned reference
    // outlives later additions, as the vector holds pointers and the Field itself does not move.
    auto field = std::make_unique<Field>(*this, 0, name, type, FieldKind::Calculated, 0);
    field->calculate = std::move(calculate);
    m_extraFields.push_back(std::move(field));
    rebuildFields();
    emitReset();
    return *m_extraFields.back();
}

Field &Query::addLookupField(const QString &name, FieldType type, const QString &keyFields,
                             Query *lookupDataSet, const QString &lookupKeyFields,
                             const QString &lookupResultField)
{
    auto field = std::make_unique<Field>(*this, 0, name, type, FieldKind::Lookup, 0);
    field->keyFields = keyFields;
    field->lookupDataSet = lookupDataSet;
    field->lookupKeyFields = lookupKeyFields;
    field->lookupResultField = lookupResultField;
    m_extraFields.push_back(std::move(field));
    rebuildFields();
    emitReset();
    return *m_extraFields.back();
}

// When two columns share a name, the first wins. A data field found here lives only until the
// query is closed or opened again.
Field *Query::findField(QAnyStringView name) const
{
    for (Field *f : m_fields)
        if (QAnyStringView::compare(f->fieldName(), name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field &Query::fieldByName(QAnyStringView name) const
{
    if (Field *f = findField(name))
        return *f;
    throw DbError(0, QStringLiteral("Pole „%1“ nebylo nalezeno.").arg(name.toString()));
}

// ---- navigation -------------------------------------------------------------

int Query::physical(int pos) const
{
    if (pos < 0 || pos >= int(m_order.size()))
        return -1;
    return m_physical[size_t(m_order[size_t(pos)])];
}

// A row under evaluation takes precedence over the current record; this lets filters and cell
// reads use the ordinary field methods.
int Query::currentPhysical() const
{
    return m_evalPhysical >= 0 ? m_evalPhysical : physical(m_pos);
}

// Callers check the range and set m_bof and m_eof beforehand, so that slots already see the new
// state. Disabled controls silence currentChanged but not afterScroll.
void Query::moveTo(int pos)
{
    m_pos = pos;
    if (!controlsDisabled())
        emit currentChanged(m_pos);
    emit afterScroll();
}

void Query::first()
{
    requireActive();
    m_bof = true;
    m_eof = m_order.empty();
    if (!m_order.empty())
        moveTo(0);
}

void Query::last()
{
    requireActive();
    // Must come before m_order is looked at, or the last record so far would pass for the last of
    // all.
    fetchAll();
    m_eof = true;
    m_bof = m_order.empty();
    if (!m_order.empty())
        moveTo(int(m_order.size()) - 1);
}

void Query::next()
{
    requireActive();
    // Moving to m_pos + 1 takes m_pos + 2 records: from position 4 to 5, six must be there. m_pos
    // is read again afterwards, since arriving records may be placed above the current one.
    waitForRecords(m_pos + 2);
    if (m_order.empty() || m_pos >= int(m_order.size()) - 1) {
        // The position stays on the last record and no signal goes out; a loop over the records
        // ends by eof(), not by recNo().
        m_eof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_pos + 1);
}

void Query::prior()
{
    requireActive();
    if (m_pos <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_pos - 1);
}

void Query::setRecNo(int pos)
{
    requireActive();
    waitForRecords(pos + 1);
    if (pos < 0 || pos >= int(m_order.size()))
        throw DbError(0, QStringLiteral("Záznam %1 neexistuje.").arg(pos + 1));
    m_bof = m_eof = false;
    // Setting the position it already has clears both flags but sends no signal.
    if (pos != m_pos)
        moveTo(pos);
}

// ---- cells ------------------------------------------------------------------

bool Query::isNullAt(int pos, int fieldIndex) const
{
    // The field reads through currentPhysical(), so another row can be read without moving the
    // current record or telling the controls.
    EvalRecord eval(m_evalPhysical, physical(pos));
    return field(fieldIndex).isNull();
}

QByteArray Query::rawAt(int pos, int fieldIndex) const
{
    const int row = physical(pos);
    // Calculated and lookup fields have no column in the store and give empty bytes.
    if (row < 0 || fieldIndex >= int(m_dataFields.size()))
        return QByteArray();
    return m_store->bytes(row, fieldIndex);
}

QString Query::textAt(int pos, int fieldIndex) const
{
    EvalRecord eval(m_evalPhysical, physical(pos));
    return field(fieldIndex).asString();
}

QVariant Query::valueAt(int pos, int fieldIndex) const
{
    EvalRecord eval(m_evalPhysical, physical(pos));
    return field(fieldIndex).value();
}

QString Query::displayTextAt(int pos, int fieldIndex) const
{
    EvalRecord eval(m_evalPhysical, physical(pos));
    return field(fieldIndex).displayText();
}

QString Query::editTextAt(int pos, int fieldIndex) const
{
    EvalRecord eval(m_evalPhysical, physical(pos));
    return field(fieldIndex).editText();
}

// ---- bookmarks, locate, lookup ---------------------------------------------

Bookmark Query::bookmark() const
{
    return bookmarkAt(m_pos);
}

Bookmark Query::bookmarkAt(int pos) const
{
    if (pos < 0 || pos >= int(m_order.size()))
        return invalidBookmark;
    // A bookmark is the record number, not the position, so it holds when the filter changes or
    // rows come in above.
    return m_order[size_t(pos)];
}

// Gives -1 for a record the filter hides as well as for one deleted or not yet arrived.
int Query::positionOf(Bookmark bookmark) const
{
    if (bookmark < 0 || bookmark >= Bookmark(m_posOf.size()))
        return -1;
    return m_posOf[size_t(bookmark)];
}

bool Query::bookmarkValid(Bookmark bookmark) const
{
    return m_active && positionOf(bookmark) >= 0;
}

void Query::gotoBookmark(Bookmark bookmark)
{
    requireActive();
    // Only a bookmark not found among the records so far is worth the wait for the whole fetch.
    if (positionOf(bookmark) < 0)
        fetchAll();
    const int pos = positionOf(bookmark);
    if (pos < 0)
        throw DbError(0, QStringLiteral("Záznam záložky již neexistuje."));
    m_bof = m_eof = false;
    moveTo(pos);
}

bool Query::valuesEqual(int pos, const Field &field, const QVariant &value, LocateOptions options) const
{
    EvalRecord eval(m_evalPhysical, physical(pos));
    // NULL matches only NULL; an empty text does not match it.
    if (value.isNull())
        return field.isNull();
    if (field.isNull())
        return false;
    // Numbers compare by value, with a comma or a point: "1,50" finds 1.5, while "12a" finds
    // nothing. A partial key goes on to the text comparison, where 12 finds 125.
    if (field.isNumeric() && !options.partialKey) {
        bool ok = false;
        const double wanted = QString(value.toString()).replace(u',', u'.').toDouble(&ok);
        return ok && field.asFloat() == wanted;
    }
    if (field.dataType() == FieldType::Date && value.typeId() == QMetaType::QDate)
        return field.asDate() == value.toDate();
    const QString text = field.asString();
    const QString wanted = value.toString();
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return options.partialKey ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0;
}

bool Query::locate(const QString &fieldName, const QVariant &value, LocateOptions options)
{
    // When nothing matches, the current record and both flags stay as they were.
    requireActive();
    const Field &f = fieldByName(fieldName);
    const int pos = find([&](int at) { return valuesEqual(at, f, value, options); });
    if (pos < 0)
        return false;
    m_bof = m_eof = false;
    moveTo(pos);
    return true;
}

QVariant Query::lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const
{
    if (!m_active)
        return QVariant();
    const Field &key = fieldByName(keyField);
    const Field &result = fieldByName(resultField);
    // The records still to come complete what this query holds, not change it.
    const int pos =
        const_cast<Query *>(this)->find([&](int at) { return valuesEqual(at, key, keyValue, {}); });
    return pos < 0 ? QVariant() : valueAt(pos, result.index());
}

// The first visible position that matches, waiting for records still to come.
// A record placed among those already passed starts the walk again.
int Query::find(const std::function<bool(int pos)> &matches)
{
    for (;;) {
        // A match placed at position 2 while the walk stands at 10 would be missed. The changed
        // counter reveals it and the walk is repeated; a pass during which nothing was placed is
        // final.
        const quint64 placed = m_placedAmong;
        for (int pos = 0;; ++pos) {
            // Asks for one record at a time, so a match among the first rows returns without
            // waiting for the rest.
            waitForRecords(pos + 1);
            if (pos >= int(m_order.size()))
                break;
            if (matches(pos))
                return pos;
        }
        if (placed == m_placedAmong)
            return -1;
    }
}

// ---- filter and linked controls ---------------------------------------------

void Query::setFilter(std::function<bool(const Query &)> accept)
{
    m_filter = std::move(accept);
    if (m_active && m_filtered)
        setFiltered(true);
}

// On a closed query only the flag is kept, and the next open applies it. On an open one the first
// visible record becomes current; to stay on a record, take its bookmark before and go to it
// after.
void Query::setFiltered(bool filtered)
{
    m_filtered = filtered;
    if (!m_active)
        return;
    rebuildOrder();
    m_pos = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    emitReset();
    if (!m_order.empty())
        emit afterScroll();
}

// Makes m_order and its inverse m_posOf together; they must agree. With records 0 to 3 of which 1
// and 3 pass, m_order is {1, 3} and m_posOf {-1, 0, -1, 1}.
void Query::rebuildOrder()
{
    m_order.clear();
    m_order.reserve(m_all.size());
    const bool filter = m_filtered && m_filter;
    for (int record : m_all) {
        if (filter) {
            EvalRecord eval(m_evalPhysical, m_physical[size_t(record)]);
            if (!m_filter(*this))
                continue;
        }
        m_order.push_back(record);
    }
    // Sized by m_physical, not m_all, because deleted records keep their numbers there.
    m_posOf.assign(m_physical.size(), -1);
    for (size_t pos = 0; pos < m_order.size(); ++pos)
        m_posOf[size_t(m_order[pos])] = int(pos);
}

// Calls nest: after two of these, only the second enableControls() refreshes the controls.
void Query::disableControls()
{
    ++m_disabled;
}

void Query::enableControls()
{
    // A call without a matching disableControls() does nothing, and the count never falls below 0.
    if (m_disabled > 0 && --m_disabled == 0)
        emitReset();
}

void Query::emitReset()
{
    if (controlsDisabled())
        return;
    // The list is announced before the position, so controls know the new records when they are
    // told which is current.
    emit dataSetChanged();
    emit currentChanged(m_pos);
}

void Query::requireActive() const
{
    if (!m_active)
        throw DbError(0, QStringLiteral("Dotaz není otevřený."));
}

void Query::requireRecord() const
{
    requireActive();
    if (m_pos < 0)
        throw DbError(0, QStringLiteral("Není vybrán žádný záznam."));
}

} // namespace vorlina::data
