#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace vorlina {

class SearchValueList;

// The search dialog's list as the view sees it: the visible entries of a
// SearchValueList, in its order.
class SearchValueModel : public QAbstractListModel {
public:
    SearchValueModel(const SearchValueList &values, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The list changes only inside a batch; the views see the changes once,
    // when the batch ends (also after an error).
    class Batch {
    public:
        explicit Batch(SearchValueModel &model) : m_model(model) { m_model.beginResetModel(); }
        ~Batch() { m_model.endResetModel(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        SearchValueModel &m_model;
    };

private:
    const SearchValueList &m_values;
};

// Rows of a fixed height: the text one pixel right of and below the row's corner,
// in the list's colours for the row's state.
class SearchRowDelegate : public QStyledItemDelegate {
public:
    SearchRowDelegate(int rowHeight, QObject *parent) : QStyledItemDelegate(parent), m_rowHeight(rowHeight) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_rowHeight;
};

} // namespace vorlina
