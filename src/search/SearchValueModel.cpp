/*
 * Feeds a view straight from a SearchValueList and paints its rows. The model holds only a
 * reference, so the list must outlive it, and a change to the list belongs inside a Batch, or the
 * view works with outdated row numbers.
 */
#include "search/SearchValueModel.h"

#include "search/SearchValueList.h"

#include <QPainter>

namespace vorlina {

SearchValueModel::SearchValueModel(const SearchValueList &values, QObject *parent)
    : QAbstractListModel(parent), m_values(values)
{
}

int SearchValueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_values.count();
}

QVariant SearchValueModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return m_values.text(index.row());
}

void SearchRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // One pixel more at the bottom: a row 20 pixels high is filled and clipped at 21, reaching
    // into the next row's top line.
    const QRect row = option.rect.adjusted(0, 0, 0, 1);
    // The painter is shared between rows, so the clip, pen and font must not leak out.
    painter->save();
    painter->setClipRect(row);
    painter->fillRect(row, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(row.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data().toString());
    painter->restore();
}

QSize SearchRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), m_rowHeight};
}

} // namespace vorlina
