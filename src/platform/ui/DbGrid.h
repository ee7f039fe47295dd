#pragma once

#include "platform/data/Query.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace vorlina {

// One column of a grid: a field of the query, its title (the field's name when
// empty) and width in pixels (the grid's default when 0).
struct GridColumn {
    QString field;
    QString title;
    int width = 0;
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A row as a grid shows it: every data field's stored text, or null, by the
// field's name.
using GridRow = QHash<QString, QVariant>;
GridRow gridRowAt(const data::Query &query, int pos);

// Writes what the clerk changes in a grid: the rules of the table live there,
// not in the grid. Each call runs within an action of the clerk on the database
// and throws what failed, having written nothing.
class GridWriter {
public:
    virtual ~GridWriter() = default;
    // Whether the clerk may type into a field.
    virtual bool editable(const QString &field) const = 0;
    // Writes value into field of the row with key, which the grid showed as shown.
    virtual void update(const QVariant &key, const GridRow &shown, const QString &field,
                        const QVariant &value) = 0;
    // Writes a new row with its first value; returns its key.
    virtual QVariant insert(const QString &field, const QVariant &value) = 0;
    // Deletes the row with key, shown as shown, once confirm(question) says
    // yes; false when it did not.
    virtual bool remove(const QVariant &key, const GridRow &shown,
                        const std::function<bool(const QString &question)> &confirm) = 0;
};

// A table model over a Query's visible records, growing as the records of a
// background fetch arrive; records are inserted and removed, never reset under
// the view while the list stays open, so the current cell, an open editor and
// the selection stay on their records. Cells are decoded only when the view
// asks for them. An edited cell goes to the grid's writer with the record's key
// and the row as shown; the record is then read again.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);

    void setQuery(data::Query *query);
    data::Query *query() const { return m_query; }
    void setColumns(const QList<GridColumn> &columns); // empty: every visible field
    const QList<GridColumn> &columns() const { return m_columns; }
    int fieldIndex(int column) const; // -1 when the query has no such field
    // Without a writer, or read-only, nothing can be typed, added or deleted.
    void setWriter(GridWriter *writer) { m_writer = writer; }
    GridWriter *writer() const { return m_writer; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly || !m_writer; }

    // A new, not yet written row shown at pos; its first value entered inserts it.
    void beginPendingInsert(int pos);
    void cancelPendingInsert();
    int pendingRow() const { return m_pending; }
    bool removing() const { return m_removing; } // records are leaving

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Row of the model for a query position and back (they differ after a pending row).
    int rowOf(int pos) const { return m_pending >= 0 && pos >= m_pending ? pos + 1 : pos; }
    int posOf(int row) const { return m_pending >= 0 && row > m_pending ? row - 1 : row; }

private:
    void reset();
    void insert(int first, int last);
    void remove(int first, int last);
    QList<GridColumn> effectiveColumns() const;

    QPointer<data::Query> m_query;
    QList<GridColumn> m_columns;
    QList<GridColumn> m_shown;
    std::vector<int> m_fieldIndex;
    bool m_readOnly = false;
    GridWriter *m_writer = nullptr;
    int m_pending = -1;
    bool m_writingPending = false; // the pending row's first value is being written
    bool m_removing = false;
    int m_records = 0; // the query's records the model has announced
};

// A data grid bound to a Query: the current row follows the query and the query
// follows the selection. With a writer, and unless read-only, cells are edited
// in place, Insert adds a row, Ctrl+Delete deletes the current one after the
// writer's question ("Delete record?").
class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget *parent = nullptr);

    void setQuery(data::Query *query);
    data::Query *query() const { return m_model->query(); }
    void setColumns(const QList<GridColumn> &columns);
    void setReadOnly(bool readOnly);
    void setWriter(GridWriter *writer);
    QueryModel *queryModel() const { return m_model; }

    void insertRow();
    void deleteCurrentRow();

    // The view's own layout after a change of the rows; rows that came only
    // below the last row in sight move the scroll bar and repaint nothing.
    void doItemsLayout() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followQuery(int pos);
    void noteRowsInserted(int first);
    void applyWidths();
    void updateEditTriggers();

    QueryModel *m_model;
    bool m_following = false;
    // Since the last layout: rows came below the rows in sight, and nothing else changed.
    bool m_onlyRowsOutOfSight = false;
    bool m_otherChange = false;
};

} // namespace vorlina
