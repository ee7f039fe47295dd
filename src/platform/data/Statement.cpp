/*
 * Runs one SQL statement on a connection and collects its outcome. The text is scanned for markers
 * and every marker is paired with a value in bindable form before the statement goes out by one of
 * two routes. Both routes fill the same StatementResult: rows pass through a BatchWriter into a
 * RowStore, while a statement without a result set leaves its affected count and insert id.
 * Database errors leave as DbError, after a lost connection has been marked on the Connection.
 */
#include "platform/data/Statement.h"

#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/sys/Cp1250.h"

#include <mysql.h>

namespace vorlina::data {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Deleters for the client library's handles, so that a throw between two fetches releases them
// too. Freeing a half-read streamed result drains its remaining rows, without which the connection
// could not take another statement.
struct FreeResult {
    void operator()(MYSQL_RES *r) const { mysql_free_result(r); }
};
struct CloseStmt {
    void operator()(MYSQL_STMT *s) const { mysql_stmt_close(s); }
};

[[noreturn]] void failStmt(MYSQL_STMT *st)
{
    throw DbError::fromClient(mysql_stmt_errno(st), cp1250::decode(QByteArray(mysql_stmt_error(st))));
}

// An error met while rows arrive (a lock wait timeout, say) the client library
// may leave on the connection alone.
[[noreturn]] void failFetch(MYSQL_STMT *st, Connection &connection)
{
    if (mysql_stmt_errno(st))
        failStmt(st);
    connection.fail();
}

// One parameter in the form the client library reads. MYSQL_BIND gets pointers to integer, text
// and length, so the object must stay where it is until the statement has been executed.
struct BoundValue {
    enum Kind { Null, Integer, Text } kind = Null;
    long long integer = 0;
    QByteArray text;
    unsigned long length = 0;
};

BoundValue bindable(const QString &marker, const QVariant &value)
{
    BoundValue b;
    // In Qt 6 a null QString inside a variant does not count as null here, so it goes on as empty
    // text, not as SQL NULL.
    if (value.isNull())
        return b;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Bool:
        b.kind = BoundValue::Integer;
        b.integer = value.toLongLong();
        return b;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Integers travel as signed 64-bit numbers. 9223372036854775807 still fits; one more would
        // turn negative, so it breaks out to the throw below.
        if (value.toULongLong() > quint64(std::numeric_limits<long long>::max()))
            break;
        b.kind = BoundValue::Integer;
        b.integer = value.toLongLong();
        return b;
    case QMetaType::QString:
        b.kind = BoundValue::Text;
        b.text = cp1250::encode(value.toString());
        b.length = static_cast<unsigned long>(b.text.size());
        return b;
    default:
        break;
    }
    throw DbError(0, QStringLiteral("Parametr %1 má nepodporovaný typ %2.").arg(marker, value.typeName()));
}

ColumnInfo columnInfo(const MYSQL_FIELD &f)
{
    ColumnInfo c;
    c.name = cp1250::decode(f.name, f.name_length);
    c.table = cp1250::decode(f.org_table, f.org_table_length);
    c.type = f.type;
    c.flags = f.flags;
    c.charsetnr = f.charsetnr;
    c.length = f.length;
    c.decimals = f.decimals;
    return c;
}

std::vector<ColumnInfo> columnsOf(MYSQL_RES *res)
{
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    std::vector<ColumnInfo> columns;
    columns.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        columns.push_back(columnInfo(fields[i]));
    return columns;
}

// A hand-over that keeps every batch in the store.
BatchWriter::HandOver into(RowStore &store)
{
    // The store is held by reference and must outlive the BatchWriter; both callers keep it in
    // result.rows.
    return [&store](RowBatch &&batch, bool) {
        store.append(std::move(batch));
        return true;
    };
}

void runText(Connection &connection, const QByteArray &sql, StatementResult &result)
{
    MYSQL *h = connection.handle();
    if (mysql_real_query(h, sql.constData(), static_cast<unsigned long>(sql.size())))
        connection.fail();
    // The rows are streamed, not buffered by the client library, so the connection stays busy
    // until the last one is read or the result is freed.
    std::unique_ptr<MYSQL_RES, FreeResult> res(mysql_use_result(h));
    if (!res) {
        // No result is normal for a statement that returns no columns; a nonzero column count
        // means that one was due and getting it failed.
        if (mysql_field_count(h) != 0)
            connection.fail();
        result.affected = qint64(mysql_affected_rows(h));
        result.insertId = qint64(mysql_insert_id(h));
        return;
    }
    result.hasRows = true;
    result.columns = columnsOf(res.get());
    const int n = int(result.columns.size());
    result.rows = std::make_unique<RowStore>(n);
    BatchWriter rows(n, into(*result.rows));
    while (MYSQL_ROW row = mysql_fetch_row(res.get()))
        rows.add(row, mysql_fetch_lengths(res.get()));
    // mysql_fetch_row returns null both at the end and on an error; without this check a result
    // cut short would pass as complete.
    if (mysql_errno(h))
        connection.fail();
    rows.flush();
}

void runPrepared(Connection &connection, const QByteArray &sql, std::vector<BoundValue> &values,
                 StatementResult &result)
{
    std::unique_ptr<MYSQL_STMT, CloseStmt> st(mysql_stmt_init(connection.handle()));
    if (!st)
        connection.fail();
    if (mysql_stmt_prepare(st.get(), sql.constData(), static_cast<unsigned long>(sql.size())))
        failStmt(st.get());
    // mysql_stmt_bind_param reads as many entries as the statement has parameters, so a shorter
    // array would be read past its end.
    if (mysql_stmt_param_count(st.get()) != values.size())
        throw DbError(0, QStringLiteral("Příkaz má %1 parametrů, zadáno %2.")
                             .arg(mysql_stmt_param_count(st.get()))
                             .arg(values.size()));

    std::vector<MYSQL_BIND> params(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        MYSQL_BIND &b = params[i];
        std::memset(&b, 0, sizeof b);
        BoundValue &v = values[i];
        switch (v.kind) {
        case BoundValue::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case BoundValue::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &v.integer;
            break;
        case BoundValue::Text:
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = v.text.data();
            b.buffer_length = v.length;
            b.length = &v.length;
            break;
        }
    }
    if (!params.empty() && mysql_stmt_bind_param(st.get(), params.data()))
        failStmt(st.get());
    if (mysql_stmt_execute(st.get()))
        failStmt(st.get());

    std::unique_ptr<MYSQL_RES, FreeResult> meta(mysql_stmt_result_metadata(st.get()));
    if (!meta) {
        if (mysql_stmt_errno(st.get()))
            failStmt(st.get());
        result.affected = qint64(mysql_stmt_affected_rows(st.get()));
        result.insertId = qint64(mysql_stmt_insert_id(st.get()));
        return;
    }
    result.hasRows = true;
    result.columns = columnsOf(meta.get());
    const size_t n = result.columns.size();
    result.rows = std::make_unique<RowStore>(int(n));
    BatchWriter rows(int(n), into(*result.rows));

    // Every column comes back as text, as the text protocol gives it.
    std::vector<MYSQL_BIND> binds(n);
    std::vector<std::vector<char>> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), errors(n);
    for (size_t c = 0; c < n; ++c) {
        const unsigned long wanted = result.columns[c].length + 1;
        // The buffer follows the column's length within 64 to 4096 bytes: length 10 gets 64, 255
        // gets 256, 65535 gets 4096. Cells that do not fit are fetched again below.
        buffers[c].resize(std::clamp<unsigned long>(wanted, 64, 4096));
        MYSQL_BIND &b = binds[c];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = buffers[c].data();
        b.buffer_length = static_cast<unsigned long>(buffers[c].size());
        b.length = &lengths[c];
        b.is_null = &nulls[c];
        b.error = &errors[c];
    }
    if (mysql_stmt_bind_result(st.get(), binds.data()))
        failStmt(st.get());

    // Oversized cells get buffers of their own: growing one in buffers could move it and leave its
    // bind pointing at freed memory.
    std::vector<std::vector<char>> wide(n);
    std::vector<const char *> cells(n);
    std::vector<unsigned long> sizes(n);
    for (;;) {
        // A fetch that cut a cell returns MYSQL_DATA_TRUNCATED, which is neither of the codes
        // tested here, and goes on to the loop, where the lengths show which cells were cut.
        const int rc = mysql_stmt_fetch(st.get());
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            failFetch(st.get(), connection);
        for (size_t c = 0; c < n; ++c) {
            sizes[c] = lengths[c];
            if (nulls[c]) {
                cells[c] = nullptr;
            } else if (lengths[c] > binds[c].buffer_length) {
                // lengths holds the full size even when the cell was cut. A 10000-byte cell in a
                // 4096-byte buffer is fetched again from offset 0 into 10000 bytes.
                wide[c].resize(lengths[c]);
                unsigned long length = 0;
                my_bool isNull = 0;
                MYSQL_BIND b;
                std::memset(&b, 0, sizeof b);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = wide[c].data();
                b.buffer_length = static_cast<unsigned long>(wide[c].size());
                b.length = &length;
                b.is_null = &isNull;
                if (mysql_stmt_fetch_column(st.get(), &b, unsigned(c), 0))
                    failStmt(st.get());
                cells[c] = wide[c].data();
                sizes[c] = std::min<unsigned long>(length, b.buffer_length);
            } else {
                cells[c] = buffers[c].data();
            }
        }
        rows.add(cells.data(), sizes.data());
    }
    rows.flush();
}

} // namespace

// Walks the text once; i is the first character not yet handled, and each branch moves it on.
// Quoted text and comments are copied whole, so markers inside them stay as they are: select :id,
// ':x' gives the text select ?, ':x' and the single marker id.
ParsedStatement parseMarkers(const QString &text)
{
    ParsedStatement parsed;
    parsed.text.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        parsed.text.append(QStringView(text).mid(i, end - i));
        i = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            qsizetype j = i + 1;
            while (j < n) {
                // A backslash escapes the next character in strings but not in backquoted names.
                // The jump by two can pass the end of the text; the std::min below brings it back.
                if (text[j] == u'\\' && c != u'`') {
                    j += 2;
                    continue;
                }
                if (text[j] == c) {
                    // A doubled quote stands for the quote itself, so 'it''s :x' is one string.
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j + 1, n));
        } else if (c == u'#' || (c == u'-' && i + 2 < n && text[i + 1] == u'-' && text[i + 2].isSpace())) {
            // Two dashes open a comment only before white space, so 5--1 remains arithmetic.
            qsizetype j = text.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == u'?') {
            parsed.markers << QStringLiteral("?");
            copyUntil(i + 1);
        } else if (c == u':' && i + 1 < n && isNameStart(text[i + 1]) && (i == 0 || text[i - 1] != u':')) {
            // A colon before a digit or an equals sign, or right after another colon, does not get
            // here, so := and 12:30 stay as they are.
            qsizetype j = i + 1;
            while (j < n && isNameChar(text[j]))
                ++j;
            parsed.markers << text.mid(i + 1, j - i - 1);
            parsed.text.append(u'?');
            i = j;
        } else {
            copyUntil(i + 1);
        }
    }
    return parsed;
}

// positional is keyed by the marker's place counted from zero and wins over named, even for a
// named marker. Names are looked up in lower case, so the keys of named must be lower case. A name
// used twice yields two parameters with the same value.
StatementResult runStatement(Connection &connection, const QString &text,
                             const QHash<QString, QVariant> &named, const QHash<int, QVariant> &positional)
{
    const ParsedStatement parsed = parseMarkers(text);

    // Everything is checked and encoded before the server sees anything.
    std::vector<BoundValue> values;
    values.reserve(size_t(parsed.markers.size()));
    for (int i = 0; i < parsed.markers.size(); ++i) {
        const QString &marker = parsed.markers[i];
        const QString shown = marker == u'?' ? QStringLiteral("%1").arg(i + 1) : u':' + marker;
        if (positional.contains(i))
            values.push_back(bindable(shown, positional.value(i)));
        else if (marker != u'?' && named.contains(marker.toLower()))
            values.push_back(bindable(shown, named.value(marker.toLower())));
        else
            throw DbError(0, QStringLiteral("Parametr %1 nemá hodnotu.").arg(shown));
    }
    const QByteArray sql = cp1250::encode(parsed.text);

    StatementResult result;
    try {
        if (values.empty())
            runText(connection, sql, result);
        else
            runPrepared(connection, sql, values, result);
    } catch (const DbError &e) {
        // Marked before the error leaves, because code unwinding on it, such as a Transaction's
        // rollback, asks the connection whether it is lost before sending more.
        if (e.connectionLost())
            connection.markLost();
        throw;
    }
    return result;
}

} // namespace vorlina::data
