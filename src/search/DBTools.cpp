/*
 * Runs the search dialog modally over a dataset and reports whether the user confirmed a record.
 */
#include "search/DBTools.h"

#include "search/fmSearch2.h"

namespace vorlina {

bool DBSearch(data::Query *DataSet, const QList<data::Field *> &AFields, data::Field *AField, QObject *AOwner,
              bool cbVisible, TSearchKind AKind, int wsize, const QString &textok, const QString &zaklad,
              const QString &nadpis)
{
    if (!DataSet)
        return false;
    const std::unique_ptr<TSearchForm2> dialog = TSearchForm2::CreateWithDataSet(
        AOwner, DataSet, AFields, AField, cbVisible, wsize, textok, zaklad, nadpis);
    if (!dialog)
        return false;
    // List mode is switched on before part matching, since the dialog applies its filter in list
    // mode alone; skContext takes both steps.
    if (AKind != skNormal)
        dialog->setExtendedSearch(true);
    if (AKind == skContext)
        dialog->setContextSearch(true);
    return dialog->exec() == QDialog::Accepted;
}

} // namespace vorlina
