// The hand-over of rows that a thread of the query's own fetches: the first
// rows while open() runs, the rest as the event loop takes them.

#include "platform/data/BackgroundFetch.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/EvalRecord.h"
#include "platform/data/FirstRowsMerge.h"
#include "platform/data/Query.h"
#include "platform/data/RowStore.h"

#include <QPointer>

namespace vorlina::data {

BackgroundFetch &Query::fetcher()
{
    if (!m_fetch) {
        // Called on the fetching thread: it only posts. The post is dropped
        // with the query, and the fetch stops calling before the query goes.
        m_fetch = std::make_unique<BackgroundFetch>([this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    try {
                        takeArrived(false);
                    } catch (const DbError &e) {
                        emit fetchFailed(e.code(), e.message());
                    }
                },
                Qt::QueuedConnection);
        });
        m_fetch->setHeld(m_fetchHeld);
    }
    return *m_fetch;
}

void Query::prepareFetch()
{
    if (m_background && m_connection && !m_fetching)
        fetcher().connectAhead(m_connection->params());
}

void Query::setFetchHeld(bool held)
{
    m_fetchHeld = held;
    if (m_fetch)
        m_fetch->setHeld(held);
}

void Query::openInBackground(const QByteArray &sql)
{
    BackgroundFetch &fetch = fetcher();
    const bool merging = m_firstRows > 0 && m_updateTableSet;
    fetch.start(m_connection->params(), sql, merging ? m_firstRows : 0);

    // The columns and the first batch, or the end, before open() returns.
    std::vector<ColumnInfo> columns;
    std::vector<RowBatch> batches;
    bool haveColumns = false;
    bool done = false;
    while (!done && !(haveColumns && !batches.empty())) {
        BackgroundFetch::Arrived arrived = fetch.take(true);
        if (arrived.hasColumns) {
            columns = std::move(arrived.columns);
            haveColumns = true;
        }
        for (RowBatch &batch : arrived.batches)
            batches.push_back(std::move(batch));
        done = arrived.done;
        if (arrived.failed)
            throw DbError::fromClient(arrived.code, arrived.message);
        if (arrived.noResult)
            throw DbError(0, QStringLiteral("Příkaz nevrátil žádnou sadu řádků."));
    }
    m_store = std::make_unique<RowStore>(int(columns.size()));
    // With first rows, the first batch is they; what came after is the whole
    // result, which they merge with.
    const size_t shown = merging ? std::min<size_t>(1, batches.size()) : batches.size();
    for (size_t i = 0; i < shown; ++i)
        m_store->append(std::move(batches[i]));
    m_fetching = !done;
    setColumns(columns);
    startRecords();
    if (m_fetching && merging) {
        const Field &key = fieldByName(m_keyField);
        m_mergeKey = key.index();
        m_merge = std::make_unique<FirstRowsMerge>();
        for (int record : m_all) {
            const Cell cell = m_store->cell(m_physical[size_t(record)], m_mergeKey);
            m_merge->hold(std::string(cell.data, cell.size), record, true);
        }
    }
    if (shown < batches.size()) {
        const int fromRow = m_store->rows();
        for (size_t i = shown; i < batches.size(); ++i)
            m_store->append(std::move(batches[i]));
        takeRows(fromRow);
    }
}

bool Query::takeArrived(bool wait)
{
    if (!m_fetching)
        return false;
    BackgroundFetch::Arrived arrived = m_fetch->take(wait);
    const int fromRow = m_store->rows();
    for (RowBatch &batch : arrived.batches)
        m_store->append(std::move(batch));
    takeRows(fromRow);
    if (!arrived.done)
        return true;
    endFetch();
    if (arrived.failed)
        throw DbError::fromClient(arrived.code, arrived.message);
    emit fetchFinished();
    return false;
}

void Query::endFetch()
{
    m_fetching = false;
    m_merge.reset();
}

// The rows of the store from fromRow on become records: at the end, or, while
// they complete the first rows, where the merge places them.
void Query::takeRows(int fromRow)
{
    const int rows = m_store->rows();
    int announced = int(m_order.size()); // the positions linked controls know
    const bool filter = m_filtered && m_filter;
    for (int row = fromRow; row < rows; ++row) {
        if (m_merge) {
            const Cell cell = m_store->cell(row, m_mergeKey);
            const FirstRowsMerge::Place place = m_merge->place(std::string_view(cell.data, cell.size));
            if (place.skip)
                continue;
            if (!place.atEnd) {
                size_t at = 0;
                if (place.after != FirstRowsMerge::beforeAll)
                    at = size_t(std::find(m_all.begin(), m_all.end(), place.after) - m_all.begin()) + 1;
                if (placeRecord(row, at))
                    ++announced;
                m_merge->placed(int(m_physical.size()) - 1);
                continue;
            }
        }
        // Whatever the merge places comes before the first row that goes at
        // the end: from there on every row goes at the end.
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
    if (int(m_order.size()) > announced && !controlsDisabled())
        emit rowsInserted(announced, int(m_order.size()) - 1);
    becomeCurrentIfNone();
}

void Query::becomeCurrentIfNone()
{
    if (m_pos >= 0 || m_order.empty())
        return;
    // The first records that pass the filter: the first becomes current.
    m_pos = 0;
    m_bof = true;
    m_eof = false;
    if (!controlsDisabled())
        emit currentChanged(m_pos);
    emit afterScroll();
}

bool Query::placeRecord(int row, size_t at)
{
    const int record = int(m_physical.size());
    m_physical.push_back(row);
    m_posOf.push_back(-1);
    m_all.insert(m_all.begin() + qsizetype(at), record);
    if (m_filtered && m_filter) {
        EvalRecord eval(m_evalPhysical, row);
        if (!m_filter(*this))
            return false;
    }
    // Its position is that of the first visible record after it.
    int pos = int(m_order.size());
    for (size_t i = at + 1; i < m_all.size(); ++i)
        if (const int after = m_posOf[size_t(m_all[i])]; after >= 0) {
            pos = after;
            break;
        }
    m_order.insert(m_order.begin() + pos, record);
    for (size_t p = size_t(pos); p < m_order.size(); ++p)
        m_posOf[size_t(m_order[p])] = int(p);
    if (m_pos >= pos)
        ++m_pos; // the current record moved down with the rest
    ++m_placedAmong;
    if (!controlsDisabled())
        emit rowsInserted(pos, pos);
    return true;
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

} // namespace vorlina::data
