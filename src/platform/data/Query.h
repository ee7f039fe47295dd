#pragma once

#include "platform/data/Connection.h"
#include "platform/data/Field.h"

#include <QAnyStringView>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlina::data {

class BackgroundFetch;
class Connection;
class RowStore;
struct ColumnInfo;
class RowBatch;
class FirstRowsMerge;

// Identifies one record of an open Query: valid until the query is closed or
// opened again, and while the record has not been deleted. Rows arriving or
// inserted around a record never make its bookmark name another.
using Bookmark = qint64;
inline constexpr Bookmark invalidBookmark = -1;

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

// A statement (a list of lines) on a Connection. Values reach the server only as
// bound parameters of a prepared statement: ":name" in the text, or "?" by position.
// open() fetches and buffers the whole result, or, fetching in the background,
// its first rows with the rest to come; fields are looked up by name without
// regard to case.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection *connection = nullptr, QObject *parent = nullptr);
    ~Query() override;

    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }

    // The statement, one entry per line; the lines are joined with line feeds.
    QStringList &sql() { return m_sql; }
    const QStringList &sql() const { return m_sql; }
    void setSql(const QStringList &lines) { m_sql = lines; }
    QString sqlText() const { return m_sql.join(u'\n'); }

    // A value is an integer (int, qlonglong, uint...), a text (QString) or NULL
    // (a null QVariant). Anything else is refused when the statement runs.
    void setParam(const QString &name, const QVariant &value);
    void setParam(int position, const QVariant &value); // 0-based, in order of appearance
    // Binds each value as the parameter prefix0, prefix1, ... and returns their
    // markers (":prefix0, :prefix1, ..."), for an "in (...)" list.
    template <typename T> QString setListParams(const QString &prefix, const QList<T> &values)
    {
        QStringList markers;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString name = prefix + QString::number(i);
            markers << u':' + name;
            setParam(name, QVariant::fromValue(values[i]));
        }
        return markers.join(QStringLiteral(", "));
    }
    void clearParams();

    void open();      // a statement that returns rows; throws DbError / EncodingError
    qint64 execSql(); // a statement without rows; returns the affected-row count
    void close();
    bool active() const { return m_active; }

    // Records read by a thread and a connection of the query's own, made with the
    // settings of connection(): open() returns with the first batch, the rest
    // arrive while the event loop runs (rowsInserted), and the main connection
    // stays free. Only a statement without parameters; one with them is read at
    // once. Close or a new open cancels a fetch in progress without waiting for
    // its server. No event reaches the query while no fetch runs.
    void setFetchInBackground(bool on) { m_background = on; }
    // Fetching in the background, the first rows come from the statement with
    // "limit rows" appended, which the server may answer long before the whole
    // statement (which has to sort every row first, say). The whole result then
    // completes them by key: a row whose key is shown already is not taken
    // again, any other goes where the whole result has it among the rows shown,
    // or after them. So no record shown is replaced, moved or renumbered. Only
    // for a statement a LIMIT clause can end, on a query whose update table and
    // key are set (setUpdateTable); 0 (the default) reads the statement alone.
    void setFirstRowsAtOnce(int rows) { m_firstRows = rows; }
    bool fetching() const { return m_fetching; }
    // Starts opening the fetching connection in the background, for the first
    // open(); nothing waits for it.
    void prepareFetch();
    // Starts reading a statement without parameters before the query that
    // will show it is set up (the program's start, while the windows are
    // made); null for a statement with parameters. Handed to that query with
    // adoptFetch(), the fetch serves its first open() when the settings, the
    // statement and the first rows are the same, and is cancelled otherwise.
    static std::unique_ptr<BackgroundFetch> fetchAhead(const Connection::Params &params,
                                                       const QStringList &sql, int firstRows);
    void adoptFetch(std::unique_ptr<BackgroundFetch> fetch);
    // A fetch adopted that no open() took is cancelled: its rows grow old.
    void endFetchAhead();
    // While held, rows of a fetch arrive only when something waits for them
    // (next(), locate(), fetchAll()...), never by themselves, and the whole
    // statement does not start before: for tests that decide when rows arrive.
    void setFetchHeld(bool held);
    // Waits for the rest of the records; throws the error that ended the fetch
    // (the records that came before it stay).
    void fetchAll();
    // The server's id of the fetching connection; 0 when there is none.
    unsigned long fetchConnectionId() const;
    qint64 rowsAffected() const { return m_rowsAffected; }
    qint64 lastInsertId() const { return m_lastInsertId; }
    // Bytes held for the buffered result (cells, offsets and the record maps).
    size_t memoryUsed() const;
    size_t valueBytes() const;

    // Calculated and lookup fields, kept across opens and placed after the data fields.
    Field &addCalculatedField(const QString &name, FieldType type,
                              std::function<QVariant(const Query &)> calculate);
    Field &addLookupField(const QString &name, FieldType type, const QString &keyFields, Query *lookupDataSet,
                          const QString &lookupKeyFields, const QString &lookupResultField);

    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields.at(size_t(index)); }
    Field *findField(QAnyStringView name) const;
    Field &fieldByName(QAnyStringView name) const; // throws DbError when absent

    // Navigation over the visible records (those passing the filter). While a
    // fetch runs, recordCount() counts the records arrived so far; moving past
    // them, last(), locate(), lookup() and a bookmark not yet arrived wait for
    // more. Records that arrive never change which record is current.
    int recordCount() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.empty(); }
    int recNo() const { return m_pos; } // 0-based; -1 when there is no record
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void setRecNo(int pos);

    // Cell values at a visible position, for grids and calculated fields.
    bool isNullAt(int pos, int fieldIndex) const;
    QByteArray rawAt(int pos, int fieldIndex) const; // bytes as the server sent them (cp1250 text)
    QString textAt(int pos, int fieldIndex) const;   // the value as stored, decoded
    QVariant valueAt(int pos, int fieldIndex) const;
    QString displayTextAt(int pos, int fieldIndex) const;
    QString editTextAt(int pos, int fieldIndex) const;

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark); // throws DbError when the record is gone
    void freeBookmark(Bookmark) {}
    Bookmark bookmarkAt(int pos) const;

    // The first visible record whose field equals the value becomes current.
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = {});
    // The value of resultField on the first record whose keyField equals keyValue; the position stays.
    QVariant lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const;

    // Client-side row filter, applied while filtered() is true. While it runs, the
    // fields read the record being tested.
    void setFilter(std::function<bool(const Query &)> accept);
    void setFiltered(bool filtered);
    bool filtered() const { return m_filtered; }

    // While disabled, linked controls get no notifications; enabling refreshes them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // The records of one row, by its key. The table and key default to the
    // result's single base table and its primary key. The ...ByKey forms
    // address the row whose key the caller took when its action started,
    // wherever its record stands now; the others the current record's. They
    // read the row again or take it out of the list, after whoever writes the
    // table has written it: nothing here writes.
    void setUpdateTable(const QString &table, const QString &keyField);
    QString updateTable() const { return m_updateTable; }
    QString keyField() const { return m_keyField; }
    QVariant currentKey() const; // throws when there is no current record or no key
    QVariant keyAt(int pos) const;
    // Re-reads the row by key into its record, when the list holds one (false
    // when not); throws when the row is gone from the table.
    bool refreshByKey(const QVariant &key);
    void refreshRecord(); // re-reads the current record
    // Takes the records of the key out of the list (the row was deleted).
    void dropByKey(const QVariant &key);
    // Reads the row of a key new to the list and places its record before the
    // visible record at pos (at the end past the last); it becomes current.
    // Returns its position, or -1 when the filter hides it.
    int placeByKey(const QVariant &key, int pos);

signals:
    void afterOpen();
    void afterClose();
    void afterScroll();
    // For linked controls (suppressed while controls are disabled):
    void dataSetChanged();                  // records added, removed, filtered, reopened
    void recordChanged(int pos);            // one record's values changed
    void currentChanged(int pos);           // the current record moved
    void rowsInserted(int first, int last); // records now at these positions arrived; those after moved down
    void rowsRemoved(int first, int last);  // records at these positions left; those after moved up
    // A background fetch ended; it ended early on an error no action was
    // waiting for (and the records that came stay).
    void fetchFinished();
    void fetchFailed(unsigned code, const QString &message);

protected:
    bool event(QEvent *event) override;

private:
    // The bytes a background fetch sends for a statement; none when it has
    // parameter markers, which only the program's connection binds.
    static std::optional<QByteArray> fetchableText(const QString &text);
    void openInBackground(const QByteArray &sql);
    void forgetArrivals();
    BackgroundFetch &fetcher();
    void setColumns(const std::vector<ColumnInfo> &columns);
    void recordsOfStore(); // one record per row of the store, in its order
    void startRecords();
    // Takes what the fetch handed over; returns false when nothing more will come.
    // An error that ended the fetch is thrown.
    bool takeArrived(bool wait);
    void takeRows(int fromRow);
    // A new record for a physical row, placed in dataset order before the
    // record at index `at` of m_all (at its end when at is m_all.size()), not
    // yet announced; its position, or -1 when the filter hides it.
    int placeRecord(int row, size_t at);
    int placeRecordAfter(int row, int afterRecord);
    void becomeCurrentIfNone();
    void waitForRecords(int count);
    void endFetch();
    void rebuildFields();
    void rebuildOrder();
    void emitReset();
    void moveTo(int pos);
    int positionOf(Bookmark bookmark) const;
    bool valuesEqual(int pos, const Field &field, const QVariant &value, LocateOptions options) const;
    int find(const std::function<bool(int pos)> &matches);
    void requireActive() const;
    void requireRecord() const;
    QString requireUpdateKey() const;
    int readRowByKey(const QVariant &key); // appends the row to the store; returns its physical index or -1
    std::vector<int> recordsOfKey(const QVariant &key) const;
    void removeRecord(int record);
    QString checkedColumn(const QString &name) const;
    int physical(int pos) const;
    int currentPhysical() const;
    friend class Field;

    Connection *m_connection;
    QStringList m_sql;
    QHash<QString, QVariant> m_named;
    QHash<int, QVariant> m_positional;

    bool m_active = false;
    qint64 m_rowsAffected = 0;
    qint64 m_lastInsertId = 0;

    std::unique_ptr<RowStore> m_store;
    bool m_background = false;
    bool m_fetching = false;
    int m_firstRows = 0;
    bool m_fetchHeld = false;
    std::unique_ptr<BackgroundFetch> m_fetch;
    std::unique_ptr<FirstRowsMerge> m_merge;          // while the whole result completes the first rows
    int m_mergeKey = -1;                              // the key's field index, while merging
    quint64 m_placedAmong = 0;                        // records placed before others since the query was made
    std::vector<std::unique_ptr<Field>> m_dataFields; // made from the result on every open
    std::vector<std::unique_ptr<Field>> m_extraFields; // calculated and lookup fields, kept
    std::vector<Field *> m_fields;                     // data fields, then the extra ones
    std::vector<int> m_physical;                       // record (bookmark) -> physical row; -1 when deleted
    std::vector<int> m_all;                            // records in dataset order
    std::vector<int> m_order;                          // visible position -> record
    std::vector<int> m_posOf;                          // record -> visible position, or -1
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;

    std::function<bool(const Query &)> m_filter;
    mutable int m_evalPhysical = -1; // record read by fields while a filter or calculation runs
    bool m_filtered = false;
    int m_disabled = 0;

    QString m_updateTable;
    QString m_keyField;
    bool m_updateTableSet = false;
};

} // namespace vorlina::data
