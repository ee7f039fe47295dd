#include "platform/data/Query.h"

#include "platform/data/BackgroundFetch.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/RowStore.h"
#include "platform/data/Statement.h"
#include "platform/sys/Cp1250.h"

#include <QSocketNotifier>
#include <mysql.h>

namespace vorlina::data {

namespace {

FieldType fieldTypeOf(const ColumnInfo &c)
{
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

QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(u'`', QStringLiteral("``"));
    return u'`' + q + u'`';
}

// Fields read a chosen record instead of the current one while this lives.
class EvalRecord {
public:
    EvalRecord(int &slot, int physical) : m_slot(slot), m_saved(slot) { m_slot = physical; }
    ~EvalRecord() { m_slot = m_saved; }
    EvalRecord(const EvalRecord &) = delete;
    EvalRecord &operator=(const EvalRecord &) = delete;

private:
    int &m_slot;
    int m_saved;
};

} // namespace

Query::Query(Connection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

Query::~Query()
{
    delete m_wake; // before the fetch closes the descriptor it watches
}

void Query::setParam(const QString &name, const QVariant &value)
{
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    m_named.insert(key.toLower(), value);
}

void Query::setParam(int position, const QVariant &value)
{
    m_positional.insert(position, value);
}

void Query::clearParams()
{
    m_named.clear();
    m_positional.clear();
}

void Query::open()
{
    close();
    if (!m_connection)
        throw DbError(0, QStringLiteral("Dotaz nemá spojení s databází."));
    if (m_background && m_named.isEmpty() && m_positional.isEmpty()) {
        const ParsedStatement parsed = parseMarkers(sqlText());
        if (parsed.markers.isEmpty()) {
            openInBackground(cp1250::encode(parsed.text));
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

BackgroundFetch &Query::fetcher()
{
    if (!m_fetch) {
        m_fetch = std::make_unique<BackgroundFetch>();
        auto *notifier = new QSocketNotifier(m_fetch->wakeFd(), QSocketNotifier::Read, this);
        m_wake = notifier;
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            try {
                takeArrived(false);
            } catch (const DbError &e) {
                emit fetchFailed(e.code(), e.message());
            }
        });
    }
    return *m_fetch;
}

void Query::prepareFetch()
{
    if (m_background && m_connection && !m_fetching)
        fetcher().connectAhead(m_connection->params());
}

void Query::openInBackground(const QByteArray &sql)
{
    fetcher();
    m_fetch->start(m_connection->params(), sql, m_firstRows);

    // The columns and the first batch, or the end, before open() returns.
    std::vector<ColumnInfo> columns;
    std::vector<RowBatch> batches;
    bool haveColumns = false;
    bool done = false;
    while (!done && !(haveColumns && !batches.empty())) {
        BackgroundFetch::Arrived arrived = m_fetch->take(true);
        if (arrived.hasColumns) {
            columns = std::move(arrived.columns);
            haveColumns = true;
        }
        if (arrived.replaces)
            batches.clear();
        for (RowBatch &batch : arrived.batches)
            batches.push_back(std::move(batch));
        done = arrived.done;
        if (arrived.failed)
            throw DbError::fromClient(arrived.code, arrived.message);
        if (arrived.noResult)
            throw DbError(0, QStringLiteral("Příkaz nevrátil žádnou sadu řádků."));
    }
    m_store = std::make_unique<RowStore>(int(columns.size()));
    for (RowBatch &batch : batches)
        m_store->append(std::move(batch));
    m_fetching = !done;
    setColumns(columns);
    startRecords();
}

void Query::setColumns(const std::vector<ColumnInfo> &columns)
{
    m_dataFields.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo &c = columns[i];
        m_dataFields.push_back(
            std::make_unique<Field>(*this, int(i), c.name, fieldTypeOf(c), FieldKind::Data, int(c.length)));
    }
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

bool Query::takeArrived(bool wait)
{
    if (!m_fetching)
        return false;
    m_fetch->acknowledgeWake();
    BackgroundFetch::Arrived arrived = m_fetch->take(wait);
    if (arrived.replaces) {
        replaceRecords(arrived.batches);
    } else {
        const int fromRow = m_store->rows();
        for (RowBatch &batch : arrived.batches)
            m_store->append(std::move(batch));
        appendRecords(fromRow);
    }
    if (!arrived.done)
        return true;
    m_fetching = false;
    if (arrived.failed)
        throw DbError::fromClient(arrived.code, arrived.message);
    emit fetchFinished();
    return false;
}

void Query::appendRecords(int fromRow)
{
    const int rows = m_store->rows();
    const int firstPos = int(m_order.size());
    const bool filter = m_filtered && m_filter;
    for (int row = fromRow; row < rows; ++row) {
        const int record = int(m_physical.size());
        m_physical.push_back(row);
        m_all.push_back(record);
        m_posOf.push_back(-1);
        if (filter) {
            EvalRecord eval(m_evalPhysical, row);
            if (!m_filter(*this))
                continue;
        }
        m_posOf[size_t(record)] = int(m_order.size());
        m_order.push_back(record);
    }
    if (int(m_order.size()) == firstPos)
        return;
    if (!controlsDisabled())
        emit rowsAppended(firstPos, int(m_order.size()) - 1);
    if (m_pos < 0) {
        // The first records that pass the filter: the first becomes current.
        m_pos = 0;
        m_bof = true;
        m_eof = false;
        if (!controlsDisabled())
            emit currentChanged(m_pos);
        emit afterScroll();
    }
}

void Query::replaceRecords(std::vector<RowBatch> &batches)
{
    // The current record stays current where the new rows hold its key.
    const Field *key = m_keyField.isEmpty() ? nullptr : findField(m_keyField);
    const QVariant current = key && m_pos >= 0 ? key->value() : QVariant();
    m_store = std::make_unique<RowStore>(m_store->columns());
    for (RowBatch &batch : batches)
        m_store->append(std::move(batch));
    recordsOfStore();
    m_pos = m_order.empty() ? -1 : 0;
    if (!current.isNull())
        for (int pos = 0; pos < int(m_order.size()); ++pos)
            if (valuesEqual(pos, *key, current, {})) {
                m_pos = pos;
                break;
            }
    m_bof = m_pos <= 0;
    m_eof = m_order.empty();
    emitReset();
    if (m_pos >= 0)
        emit afterScroll();
}

void Query::waitForRecords(int count)
{
    while (m_fetching && int(m_order.size()) < count)
        takeArrived(true);
}

void Query::fetchAll()
{
    while (takeArrived(true)) {
    }
}

unsigned long Query::fetchConnectionId() const
{
    return m_fetch ? m_fetch->connectionId() : 0;
}

qint64 Query::execSql()
{
    if (!m_connection)
        throw DbError(0, QStringLiteral("Dotaz nemá spojení s databází."));
    const StatementResult result = runStatement(*m_connection, sqlText(), m_named, m_positional);
    m_rowsAffected = result.affected;
    m_lastInsertId = result.insertId;
    return m_rowsAffected;
}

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
    if (m_fetch)
        m_fetch->cancel();
    m_fetching = false;
    if (!m_active)
        return;
    m_active = false;
    m_store.reset();
    m_dataFields.clear();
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
        f->m_index = int(m_fields.size());
        m_fields.push_back(f.get());
    }
}

Field &Query::addCalculatedField(const QString &name, FieldType type,
                                 std::function<QVariant(const Query &)> calculate)
{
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

int Query::currentPhysical() const
{
    return m_evalPhysical >= 0 ? m_evalPhysical : physical(m_pos);
}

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
    fetchAll();
    m_eof = true;
    m_bof = m_order.empty();
    if (!m_order.empty())
        moveTo(int(m_order.size()) - 1);
}

void Query::next()
{
    requireActive();
    waitForRecords(m_pos + 2);
    if (m_order.empty() || m_pos >= int(m_order.size()) - 1) {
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
    if (pos != m_pos)
        moveTo(pos);
}

// ---- cells ------------------------------------------------------------------

bool Query::isNullAt(int pos, int fieldIndex) const
{
    EvalRecord eval(m_evalPhysical, physical(pos));
    return field(fieldIndex).isNull();
}

QByteArray Query::rawAt(int pos, int fieldIndex) const
{
    const int row = physical(pos);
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
    return m_order[size_t(pos)];
}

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
    if (value.isNull())
        return field.isNull();
    if (field.isNull())
        return false;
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
    requireActive();
    const Field &f = fieldByName(fieldName);
    for (int pos = 0;; ++pos) {
        waitForRecords(pos + 1);
        if (pos >= int(m_order.size()))
            break;
        if (valuesEqual(pos, f, value, options)) {
            m_bof = m_eof = false;
            moveTo(pos);
            return true;
        }
    }
    return false;
}

QVariant Query::lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const
{
    if (!m_active)
        return QVariant();
    const Field &key = fieldByName(keyField);
    const Field &result = fieldByName(resultField);
    for (int pos = 0;; ++pos) {
        // The records still to come complete what this query holds, not change it.
        const_cast<Query *>(this)->waitForRecords(pos + 1);
        if (pos >= int(m_order.size()))
            break;
        if (valuesEqual(pos, key, keyValue, {}))
            return valueAt(pos, result.index());
    }
    return QVariant();
}

// ---- filter and linked controls ---------------------------------------------

void Query::setFilter(std::function<bool(const Query &)> accept)
{
    m_filter = std::move(accept);
    if (m_active && m_filtered)
        setFiltered(true);
}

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
    m_posOf.assign(m_physical.size(), -1);
    for (size_t pos = 0; pos < m_order.size(); ++pos)
        m_posOf[size_t(m_order[pos])] = int(pos);
}

void Query::disableControls()
{
    ++m_disabled;
}

void Query::enableControls()
{
    if (m_disabled > 0 && --m_disabled == 0)
        emitReset();
}

void Query::emitReset()
{
    if (controlsDisabled())
        return;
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

// ---- writing back by key ----------------------------------------------------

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
    const QString key = requireUpdateKey();
    const Field &f = fieldByName(key);
    if (f.isNull())
        throw DbError(0, QStringLiteral("Záznam nemá klíč %1.").arg(key));
    return f.isNumeric() ? QVariant(f.asLargeInt()) : QVariant(f.asString());
}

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

void Query::refreshRecord()
{
    const QVariant key = currentKey();
    const int row = readRowByKey(key);
    if (row < 0)
        throw DbError(0, QStringLiteral("Záznam s klíčem %1 již v databázi není.").arg(key.toString()));
    m_physical[size_t(m_order[size_t(m_pos)])] = row;
    if (!controlsDisabled())
        emit recordChanged(m_pos);
}

void Query::updateRecord(const QHash<QString, QVariant> &values)
{
    const QVariant key = currentKey();
    const QString keyColumn = requireUpdateKey();
    if (values.isEmpty())
        return;
    QStringList assignments;
    QHash<QString, QVariant> params{{QStringLiteral("key"), key}};
    int n = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++n) {
        const QString name = QStringLiteral("v%1").arg(n);
        assignments << QStringLiteral("%1 = :%2").arg(quoted(checkedColumn(it.key())), name);
        params.insert(name, it.value());
    }
    const StatementResult result =
        runStatement(*m_connection,
                     QStringLiteral("update %1 set %2 where %3 = :key")
                         .arg(quoted(m_updateTable), assignments.join(u", "), quoted(keyColumn)),
                     params, {});
    if (result.affected == 0)
        throw DbError(0, QStringLiteral("Záznam s klíčem %1 již v databázi není; nic nebylo zapsáno.")
                             .arg(key.toString()));
    refreshRecord();
}

int Query::insertRecord(const QHash<QString, QVariant> &values, int pos)
{
    requireActive();
    fetchAll();
    const QString keyColumn = requireUpdateKey();
    QStringList columns, markers;
    QHash<QString, QVariant> params;
    int n = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++n) {
        const QString name = QStringLiteral("v%1").arg(n);
        columns << quoted(checkedColumn(it.key()));
        markers << u':' + name;
        params.insert(name, it.value());
    }
    const StatementResult result =
        runStatement(*m_connection,
                     QStringLiteral("insert into %1 (%2) values (%3)")
                         .arg(quoted(m_updateTable), columns.join(u", "), markers.join(u", ")),
                     params, {});
    QVariant key;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().compare(keyColumn, Qt::CaseInsensitive) == 0 && !it.value().isNull())
            key = it.value();
    if (key.isNull())
        key = result.insertId;
    const int row = readRowByKey(key);
    if (row < 0)
        throw DbError(0, QStringLiteral("Vložený záznam s klíčem %1 nelze přečíst.").arg(key.toString()));

    const int record = int(m_physical.size());
    m_physical.push_back(row);
    pos = std::clamp(pos, 0, int(m_order.size()));
    // Keep the dataset order: the new record goes before the record now at pos.
    auto at =
        pos < int(m_order.size()) ? std::find(m_all.begin(), m_all.end(), m_order[size_t(pos)]) : m_all.end();
    m_all.insert(at, record);
    rebuildOrder();
    const int newPos = positionOf(record);
    m_bof = m_eof = false;
    m_pos = newPos < 0 ? (m_order.empty() ? -1 : 0) : newPos;
    emitReset();
    emit afterScroll();
    return m_pos;
}

void Query::deleteRecord()
{
    fetchAll();
    const QVariant key = currentKey();
    const QString keyColumn = requireUpdateKey();
    const StatementResult result = runStatement(
        *m_connection,
        QStringLiteral("delete from %1 where %2 = :key").arg(quoted(m_updateTable), quoted(keyColumn)),
        {{QStringLiteral("key"), key}}, {});
    if (result.affected == 0)
        throw DbError(0, QStringLiteral("Záznam s klíčem %1 již v databázi není; nic nebylo smazáno.")
                             .arg(key.toString()));
    const int record = m_order[size_t(m_pos)];
    m_physical[size_t(record)] = -1;
    m_all.erase(std::find(m_all.begin(), m_all.end(), record));
    rebuildOrder();
    m_pos = m_order.empty() ? -1 : std::min(m_pos, int(m_order.size()) - 1);
    m_bof = m_pos <= 0;
    m_eof = m_order.empty();
    emitReset();
    if (m_pos >= 0)
        emit afterScroll();
}

} // namespace vorlina::data
