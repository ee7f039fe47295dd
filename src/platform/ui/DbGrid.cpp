/*
 * Shows a query's records in a table and passes the user's changes to a GridWriter. QueryModel
 * turns the query's signals into row signals and can hold one pending new row that has no record
 * yet, so grid rows and record positions may differ and are converted by rowOf() and posOf().
 * DbGrid keeps its current cell and the query's current record in step both ways, with m_following
 * stopping one direction from setting off the other. Writes identify their record by key, since
 * positions may shift while an action runs.
 */
#include "platform/ui/DbGrid.h"

#include "platform/data/Connection.h"
#include "platform/ui/Guard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace vorlina {

// Takes only fields of kind Data. A null becomes an invalid QVariant, which keeps it apart from an
// empty text.
GridRow gridRowAt(const data::Query &query, int pos)
{
    GridRow row;
    for (int f = 0; f < query.fieldCount(); ++f) {
        const data::Field &field = query.field(f);
        if (field.fieldKind() == data::FieldKind::Data)
            row.insert(field.fieldName(),
                       query.isNullAt(pos, f) ? QVariant() : QVariant(query.textAt(pos, f)));
    }
    return row;
}

namespace {

// After a write that failed: the record shows the row as it is now, or leaves
// the list when the row is gone. A read that fails as well changes nothing.
void showAsStored(data::Query &query, const QVariant &key)
{
    try {
        query.refreshByKey(key);
    } catch (const data::DbError &) {
        try {
            // A failed refresh alone does not prove that the row is gone, so it is dropped only
            // while the connection still works. Database errors end here, which lets the caller
            // rethrow the error of the write itself.
            if (query.connection() && !query.connection()->lost() && query.connection()->connected())
                query.dropByKey(key);
        } catch (const data::DbError &) {
        }
    }
}

} // namespace

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent) {}

void QueryModel::setQuery(data::Query *query)
{
    // Signals of the former query would otherwise go on changing the row count of the new one.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    if (m_query) {
        connect(m_query, &data::Query::dataSetChanged, this, &QueryModel::reset);
        connect(m_query, &data::Query::rowsInserted, this, &QueryModel::insert);
        connect(m_query, &data::Query::rowsRemoved, this, &QueryModel::remove);
        connect(m_query, &data::Query::recordChanged, this, [this](int pos) {
            // The signal carries a record position; a pending row above the record shifts its grid
            // row.
            const int row = rowOf(pos);
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    reset();
}

void QueryModel::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    reset();
}

QList<GridColumn> QueryModel::effectiveColumns() const
{
    // Columns that were set win; without them, the query's visible fields are shown under their
    // own labels.
    if (!m_columns.isEmpty() || !m_query)
        return m_columns;
    QList<GridColumn> all;
    for (int i = 0; i < m_query->fieldCount(); ++i)
        if (m_query->field(i).visible())
            all.append({m_query->field(i).fieldName(), m_query->field(i).displayLabel(), 0});
    return all;
}

void QueryModel::reset()
{
    beginResetModel();
    m_pending = -1;
    // The count is kept here rather than asked of the query each time: the query has already
    // changed when its signals arrive, while the view must see the old count until the matching
    // begin and end calls.
    m_records = m_query && m_query->active() ? m_query->recordCount() : 0;
    m_shown = effectiveColumns();
    m_fieldIndex.clear();
    for (const GridColumn &c : m_shown) {
        const data::Field *f = m_query ? m_query->findField(c.field) : nullptr;
        // Fields are looked up by name once per reset. A column without a field gets -1 and stays
        // blank and not editable.
        m_fieldIndex.push_back(f ? f->index() : -1);
    }
    endResetModel();
}

void QueryModel::insert(int first, int last)
{
    // The number of rows does not change here: with 5 records and a pending row there are 6 rows
    // before, and 6 records after. Announcing an insertion would give the view a seventh row.
    if (m_writingPending && first == last && first == m_pending) {
        // The new row written: its record takes the pending row's place, and
        // the editor on it stays.
        m_pending = -1;
        ++m_records;
        emit dataChanged(index(first, 0), index(first, columnCount() - 1));
        return;
    }
    // A pending new row stays with the record after it.
    const int row = rowOf(first);
    const int count = last - first + 1;
    beginInsertRows({}, row, row + count - 1);
    // With the pending row at 3, two rows inserted at row 1 move it to 5.
    if (m_pending >= 0 && row <= m_pending)
        m_pending += count;
    m_records += count;
    endInsertRows();
}

void QueryModel::remove(int first, int last)
{
    const int row = rowOf(first);
    const int count = last - first + 1;
    // The view moves its current cell off the rows while they go; the query
    // has already chosen its own current record, which the grid follows.
    const QScopedValueRollback removing(m_removing, true);
    beginRemoveRows({}, row, row + count - 1);
    // With the pending row at 4, removing rows 0 and 1 moves it to 2.
    if (m_pending > row)
        m_pending -= count;
    m_records -= count;
    endRemoveRows();
}

int QueryModel::fieldIndex(int column) const
{
    // Anything out of range gives -1 too, so callers have a single value to test.
    return column >= 0 && column < int(m_fieldIndex.size()) ? m_fieldIndex[size_t(column)] : -1;
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->active())
        return 0;
    return m_records + (m_pending >= 0 ? 1 : 0);
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    // The pending row has no record to read, so it is shown blank and leaves before posOf() is
    // used.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || index.row() == m_pending)
        return QVariant();
    const int f = fieldIndex(index.column());
    if (f < 0)
        return QVariant();
    const int pos = posOf(index.row());
    return role == Qt::EditRole ? m_query->editTextAt(pos, f) : m_query->displayTextAt(pos, f);
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || section < 0 || section >= m_shown.size())
        return QVariant();
    const GridColumn &c = m_shown[section];
    if (role == Qt::DisplayRole)
        return c.title.isEmpty() ? c.field : c.title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.titleAlignment);
    return QVariant();
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const int f = fieldIndex(index.column());
    // f >= 0 is tested before field(f), as a column without a field has no field to ask. The
    // writer has the last word on each field by its name.
    if (!readOnly() && f >= 0 && m_query->field(f).fieldKind() == data::FieldKind::Data &&
        !m_query->field(f).isBinary() && m_writer->editable(m_query->field(f).fieldName()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool QueryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int f = fieldIndex(index.column());
    data::Query &q = *m_query;
    const data::Field &field = q.field(f);
    const QString text = value.toString();
    const bool pending = index.row() == m_pending;
    const int pos = posOf(index.row());
    // An unchanged text counts as success and writes nothing. A pending row has no stored text to
    // compare with, so this does not apply to it.
    if (!pending && q.editTextAt(pos, f) == text)
        return true;
    // The row's key and values are taken before the action connects again,
    // which may run the list anew: the write goes to the record the clerk
    // edited, compared with what the clerk saw.
    QString name;
    QVariant stored;
    QVariant key;
    GridRow shown;
    // A failure while converting the text or reading the row ends the edit here, before the writer
    // is called.
    if (!runGuarded([&] {
            name = field.fieldName();
            stored = field.valueFromEditText(text);
            if (!pending) {
                key = q.keyAt(pos);
                shown = gridRowAt(q, pos);
            }
        }))
        return false;
    GridWriter &writer = *m_writer;
    return runAction([&] {
        if (pending) {
            const QVariant newKey = writer.insert(name, stored);
            // The action may have reset the model since the edit began, which clears m_pending.
            // The new record then goes to the position taken at the start. Otherwise
            // m_writingPending tells insert() that the arriving record is the pending row itself.
            if (m_pending >= 0) {
                const QScopedValueRollback writing(m_writingPending, true);
                q.placeByKey(newKey, m_pending);
            } else {
                q.placeByKey(newKey, pos);
            }
            return;
        }
        try {
            writer.update(key, shown, name, stored);
        } catch (...) {
            // The list is brought up to date first, and the error then goes on to runAction().
            showAsStored(q, key);
            throw;
        }
        // The record is refreshed after a successful write too, as the stored value may differ
        // from the typed one.
        q.refreshByKey(key);
    });
}

void QueryModel::beginPendingInsert(int pos)
{
    // There is at most one pending row. With none, rows and positions are equal, so pos serves as
    // the row; the record count itself is allowed and puts the new row at the end.
    if (!m_query || !m_query->active() || m_pending >= 0)
        return;
    pos = std::clamp(pos, 0, m_query->recordCount());
    beginInsertRows({}, pos, pos);
    m_pending = pos;
    endInsertRows();
}

void QueryModel::cancelPendingInsert()
{
    if (m_pending < 0)
        return;
    beginRemoveRows({}, m_pending, m_pending);
    // m_pending changes between the begin and end calls, because rowCount() counts the pending row
    // through it.
    m_pending = -1;
    endRemoveRows();
}

// ---- DbGrid -----------------------------------------------------------------

DbGrid::DbGrid(QWidget *parent) : QTableView(parent), m_model(new QueryModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    updateEditTriggers();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // narrow columns show what fits, as the platform grid does
    // Connected after setModel(), so the view and its headers have dealt with the reset before the
    // widths are set and the current record is looked up.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        if (query())
            followQuery(query()->recNo());
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) { noteRowsInserted(first); });
    // Any of these changes calls for a full layout, even when rows out of sight were added as
    // well.
    const auto otherChange = [this] { m_otherChange = true; };
    connect(m_model, &QAbstractItemModel::modelReset, this, otherChange);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, otherChange);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, otherChange);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, otherChange);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, otherChange);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, otherChange);
    connect(m_model, &QAbstractItemModel::columnsMoved, this, otherChange);
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, otherChange);
}

// A long list grows while its rows arrive, each time by rows after the last:
// repainting the rows in sight for each would take the user-interface thread
// most of the time the rows take to come.
void DbGrid::noteRowsInserted(int first)
{
    // The header already holds the new rows' sections; rows that came above
    // those in sight move them.
    if (rowViewportPosition(first) >= viewport()->height())
        m_onlyRowsOutOfSight = true;
    else
        m_otherChange = true;
}

void DbGrid::doItemsLayout()
{
    // Only when the rows added since the last layout all lie below the visible part is it enough
    // to update the scroll bars and geometry. With neither flag set, the full layout runs.
    const bool geometriesOnly = m_onlyRowsOutOfSight && !m_otherChange;
    // Cleared before the work, so a change noted during the layout counts for the next one.
    m_onlyRowsOutOfSight = m_otherChange = false;
    if (geometriesOnly)
        updateGeometries();
    else
        QTableView::doItemsLayout();
}

void DbGrid::setQuery(data::Query *query)
{
    // The old query must be let go before the model takes the new one, because query() is read
    // through the model.
    if (this->query())
        disconnect(this->query(), nullptr, this, nullptr);
    m_model->setQuery(query);
    if (query)
        connect(query, &data::Query::currentChanged, this, &DbGrid::followQuery);
}

void DbGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
}

void DbGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    updateEditTriggers();
}

void DbGrid::setWriter(GridWriter *writer)
{
    m_model->setWriter(writer);
    updateEditTriggers();
}

void DbGrid::updateEditTriggers()
{
    setEditTriggers(m_model->readOnly()
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void DbGrid::applyWidths()
{
    const QList<GridColumn> &columns = m_model->columns();
    // A column without a positive width gets 64 pixels.
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns[c].width > 0 ? columns[c].width : 64);
}

void DbGrid::followQuery(int pos)
{
    // A negative position means no current record, and the cell then stays where it is.
    if (m_following || pos < 0)
        return;
    m_following = true;
    // The column is kept, so moving through records does not throw the user back to the first one.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex target = m_model->index(m_model->rowOf(pos), column);
    setCurrentIndex(target);
    scrollTo(target);
    m_following = false;
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Changes that followQuery() makes, or that the view makes while rows are removed, are not the
    // user's choice and must not move the query.
    if (m_following || m_model->removing() || !current.isValid() || !query() || !query()->active())
        return;
    if (m_model->pendingRow() >= 0 && current.row() != m_model->pendingRow()) {
        // Leaving a new row that got no value writes nothing.
        const int row = current.row() > m_model->pendingRow() ? current.row() - 1 : current.row();
        // Row and column are taken before the cancel, which shifts the rows below: with the
        // pending row at 3, a click on row 5 means row 4 afterwards.
        const int column = current.column();
        m_model->cancelPendingInsert();
        setCurrentIndex(m_model->index(row, column));
        return;
    }
    // The pending row has no record that the query could move to.
    if (current.row() == m_model->pendingRow())
        return;
    const int pos = m_model->posOf(current.row());
    if (pos != query()->recNo()) {
        // setRecNo() makes the query report its new current record; the flag keeps followQuery()
        // from answering that.
        m_following = true;
        runGuarded([&] { query()->setRecNo(pos); });
        m_following = false;
    }
}

void DbGrid::insertRow()
{
    if (m_model->readOnly() || !query() || !query()->active())
        return;
    // An empty list may have no current record, so a negative position becomes 0.
    const int pos = std::max(query()->recNo(), 0);
    m_model->beginPendingInsert(pos);
    // The current cell goes to a row without a record, so the query must keep its own current
    // record meanwhile.
    m_following = true;
    setCurrentIndex(m_model->index(pos, std::max(currentIndex().column(), 0)));
    m_following = false;
}

void DbGrid::deleteCurrentRow()
{
    if (m_model->readOnly() || !query() || !query()->active() || query()->isEmpty())
        return;
    // A new row not yet written is just taken back; the writer is not asked.
    if (m_model->pendingRow() >= 0) {
        m_model->cancelPendingInsert();
        return;
    }
    runAction([this] {
        // The record asked about is the one deleted, whatever arrives meanwhile.
        data::Query &q = *query();
        const QVariant key = q.currentKey();
        const GridRow shown = gridRowAt(q, q.recNo());
        // The writer receives the question as a function, so it chooses the wording and when to
        // ask. Only the OK button counts as consent.
        const auto confirm = [](const QString &question) {
            return messageDlg(question, MessageKind::Confirmation, {Button::Ok, Button::Cancel}) ==
                   int(Button::Ok);
        };
        bool removed = false;
        try {
            removed = m_model->writer()->remove(key, shown, confirm);
        } catch (...) {
            showAsStored(q, key);
            throw;
        }
        // A false result leaves the list as it is. The record is dropped by key, as its position
        // may have changed during the dialog.
        if (removed)
            q.dropByKey(key);
    });
}

void DbGrid::keyPressEvent(QKeyEvent *event)
{
    // While a cell is being edited, these keys are not taken as grid commands.
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            insertRow();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            deleteCurrentRow();
            return;
        }
        // Escape is taken only when there is a pending row to cancel; otherwise the view handles
        // it.
        if (event->key() == Qt::Key_Escape && m_model->pendingRow() >= 0) {
            m_model->cancelPendingInsert();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

} // namespace vorlina
