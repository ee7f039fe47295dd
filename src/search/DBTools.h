#pragma once

#include "search/DbSearch.h"

#include <QList>
#include <QString>

class QObject;

namespace vorlina {

// Shows the search dialog over DataSet, starting in the mode AKind, and returns
// true when the user confirmed a record (the dataset stands on it). False when
// cancelled (the dataset is back where it was), without a dataset, or when no
// field can be offered (no dialog is shown). AFields are the fields to offer
// (empty: every field that suits a search), AField the one chosen first.
bool DBSearch(data::Query *DataSet, const QList<data::Field *> &AFields, data::Field *AField, QObject *AOwner,
              bool cbVisible, TSearchKind AKind, int wsize, const QString &textok, const QString &zaklad,
              const QString &nadpis);

} // namespace vorlina
