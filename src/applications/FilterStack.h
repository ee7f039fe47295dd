#pragma once

#include "platform/data/Field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vorlina {

namespace data {
class Query;
}

// One comparison of a result column with a bound value.
struct TPodminka {
    QString pole;         // the column's field name
    QString znak;         // =, <>, >, >=, <, <=
    QString hodnota;      // a number's decimal text, or the text between the apostrophes
    bool ciselna = false; // bound as an integer

    bool operator==(const TPodminka &) const = default;
};

// The filter stack: two files in the working directory, jm_soub + ".Fi_" (condition
// texts) and jm_soub + ".Te_" (readable texts), one whole filter state per line,
// Windows-1250 with CR LF. Each routine reads what it needs before it writes, and
// writes the two files as one step: when the second cannot be written the first
// gets its old content back, and the texts passed in stay as they were. Failures
// throw std::runtime_error naming the file; PridejFiltr refuses a text holding a
// line break (a stack line cannot hold it) before it touches anything.
void PridejFiltr(const QString &jm_soub, const QString &Dfiltr, const QString &Dtext);
void SmazFiltr(const QString &jm_soub, QString &Vfiltr, QString &Vtext);
void ZpetFiltr(const QString &jm_soub, QString &Vfiltr, QString &Vtext);

// "Žádný filtr": the readable text of a cleared filter.
QString zadnyFiltr();
// "Filtr nelze načíst": the readable text of a condition text that cannot be read back.
QString filtrNelzeNacist();

// The six operators: the text stored in the condition (" = ") and the same padded
// to four characters for a menu caption (" =  ").
struct OperatorFiltru {
    QString znak;
    QString popisek;
};
const QList<OperatorFiltru> &operatoryFiltru();

// The columns of the application list's result, in the order of its statement.
const QStringList &sloupcePrihlasek();

// A grid cell's value as a filter condition uses it.
struct HodnotaFiltru {
    QString zapsana; // in the condition text: a bare integer, or the value text in apostrophes
    QString text;    // the value text; the shown value of every further condition
    QString prvni;   // the shown value of a first condition
};
// The value of a field of the given type: its typed value (null for an empty cell)
// and its text as the grid displays it.
HodnotaFiltru hodnotaFiltru(data::FieldType type, const QVariant &value, const QString &displayText);
HodnotaFiltru hodnotaFiltru(const data::Field &field);

// The condition text and readable text of a filter.
struct StavFiltru {
    QString filtr;
    QString text;
};
// The filter with one more condition: pole, znak and the value; the first condition
// starts with " and " and shows the value of a first condition, every further one is
// joined with " AND " and ", ".
StavFiltru pridejPodminku(const StavFiltru &stav, const QString &pole, const QString &titulek,
                          const QString &znak, const HodnotaFiltru &hodnota);

// Reads a condition text back into its conditions, with the column names as columns
// spells them. Nothing (std::nullopt) when the text does not follow the condition
// form, names a column that is not among columns, or holds a value the connection
// cannot carry.
std::optional<QList<TPodminka>> nactiPodminky(const QString &filtr, const QStringList &columns);

// Appends to the query's statement a WHERE clause comparing each condition's column,
// with its operator, to one positional parameter (an integer when ciselna, else a
// text), joined with AND, and binds the values. A column not among columns, an
// operator not among the six or a number that is none is refused (std::runtime_error)
// before anything is added.
void pripojPodminky(data::Query &query, const QList<TPodminka> &podminky, const QStringList &columns);

// The name as columns spells it (compared without regard to case); empty when absent.
QString znamySloupec(const QString &name, const QStringList &columns);

} // namespace vorlina
