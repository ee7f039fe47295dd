// The hand-over of rows that a thread of the query's own fetches: the first
// rows while open() runs, the rest as the event loop takes them.

#include "platform/data/BackgroundFetch.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/EvalRecord.h"
#include "platform/data/FirstRowsMerge.h"
#include "platform/data/Query.h"
#include "platform/data/RowStore.h"
#include "platform/data/Statement.h"
#include "platform/sys/Cp1250.h"

#include <QCoreApplication>

namespace vorlina::data {

namespace {

// Posted by the fetching thread: rows arrived, or the fetch ended.
const QEvent::Type arrivalEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

BackgroundFetch &Query::fetcher()
{
    if (!m_fetch)
        adoptFetch(std::make_unique<BackgroundFetch>(std::function<void()>()));
    return *m_fetch;
}

std::unique_ptr<BackgroundFetch> Query::fetchAhead(const Connection::Params &params, const QStringList &sql,
                                                   int firstRows)
{
    const std::optional<QByteArray> text = fetchableText(sql.join(u'\n'));
    if (!text)
        return nullptr;
    auto fetch = std::make_unique<BackgroundFetch>(std::function<void()>());
    fetch->startAhead(params, *text, firstRows);
    return fetch;
}

std::optional<QByteArray> Query::fetchableText(const QString &text)
{
    const ParsedStatement parsed = parseMarkers(text);
    if (!parsed.markers.isEmpty())
        return std::nullopt;
    return cp1250::encode(parsed.text);
}

void Query::endFetchAhead()
{
    if (m_fetch)
        m_fetch->endAhead();
}

void Query::adoptFetch(std::unique_ptr<BackgroundFetch> fetch)
{
    if (m_fetching)
        close();
    m_fetch = std::move(fetch);
    if (!m_fetch)
        return;
    // Called on the fetching thread: it only posts. The post is dropped
    // with the query, and the fetch stops calling before the query goes.
    m_fetch->setArrived([this] { QCoreApplication::postEvent(this, new QEvent(arrivalEvent)); });
    m_fetch->setHeld(m_fetchHeld);
}

bool Query::event(QEvent *event)
{
    if (event->type() != arrivalEvent)
        return QObject::event(event);
    if (m_fetch)
        m_fetch->arrivalSeen();
    try {
        takeArrived(false);
    } catch (const DbError &e) {
        emit fetchFailed(e.code(), e.message());
    }
    return true;
}

// No arrival of an ended fetch is left to wake the event loop.
void Query::forgetArrivals()
{
    QCoreApplication::removePostedEvents(this, arrivalEvent);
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
        if (arrived.done)
            forgetArrivals(); // taken here, not by the event loop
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
    // With first rows, the first batch holds them; what came after it is of
    // the whole result, which completes them.
    const size_t shown = merging ? std::min<size_t>(1, batches.size()) : batches.size();
    for (size_t i = 0; i < shown; ++i)
        m_store->append(std::move(batches[i]));
    m_fetching = !done;
    setColumns(columns);
    startRecords();
    if (m_fetching && merging) {
        const Field *key = findField(m_keyField);
        if (!key || key->fieldKind() != FieldKind::Data) {
            close();
            throw DbError(0, QStringLiteral("Výsledek dotazu nemá klíčový sloupec „%1“.").arg(m_keyField));
        }
        m_mergeKey = key->index();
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
    forgetArrivals();
}

// The rows of the store from fromRow on become records: at the end, or, while
// they complete the first rows, where the merge places them. Records placed
// one after another are announced as one run, and so are those appended.
void Query::takeRows(int fromRow)
{
    const int rows = m_store->rows();
    const bool filter = m_filtered && m_filter;
    int runPos = -1, runCount = 0; // placed among the others, not yet announced
    int appendedFrom = -1;         // appended at the end, not yet announced
    const auto announceRun = [&] {
        if (runCount > 0 && !controlsDisabled())
            emit rowsInserted(runPos, runPos + runCount - 1);
        runCount = 0;
    };
    const auto announceAppended = [&] {
        if (appendedFrom >= 0 && appendedFrom < int(m_order.size()) && !controlsDisabled())
            emit rowsInserted(appendedFrom, int(m_order.size()) - 1);
        appendedFrom = -1;
    };
    for (int row = fromRow; row < rows; ++row) {
        if (m_merge && !m_merge->done()) {
            const Cell cell = m_store->cell(row, m_mergeKey);
            const FirstRowsMerge::Place place = m_merge->place(std::string_view(cell.data, cell.size));
            if (place.skip)
                continue;
            // After the last record is at the end as well.
            if (!place.atEnd && !(place.after != FirstRowsMerge::beforeAll && place.after == m_all.back())) {
                announceAppended();
                const int pos = placeRecordAfter(row, place.after);
                m_merge->placed(int(m_physical.size()) - 1);
                if (pos < 0)
                    continue;
                if (runCount > 0 && pos == runPos + runCount) {
                    ++runCount;
                } else {
                    announceRun();
                    runPos = pos;
                    runCount = 1;
                }
                continue;
            }
        }
        announceRun();
        const int record = int(m_physical.size());
        m_physical.push_back(row);
        m_all.push_back(record);
        m_posOf.push_back(-1);
        if (m_merge)
            m_merge->placed(record);
        if (filter) {
            EvalRecord eval(m_evalPhysical, row);
            if (!m_filter(*this))
                continue;
        }
        if (appendedFrom < 0)
            appendedFrom = int(m_order.size());
        m_posOf[size_t(record)] = int(m_order.size());
        m_order.push_back(record);
    }
    announceRun();
    announceAppended();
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

int Query::placeRecordAfter(int row, int after)
{
    // Anchors lie near the end: the search starts there.
    size_t at = 0;
    if (after != FirstRowsMerge::beforeAll)
        at = size_t(std::find(m_all.rbegin(), m_all.rend(), after).base() - m_all.begin());
    return placeRecord(row, at);
}

int Query::placeRecord(int row, size_t at)
{
    const int record = int(m_physical.size());
    m_physical.push_back(row);
    m_posOf.push_back(-1);
    m_all.insert(m_all.begin() + qsizetype(at), record);
    if (m_filtered && m_filter) {
        EvalRecord eval(m_evalPhysical, row);
        if (!m_filter(*this))
            return -1;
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
    return pos;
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
