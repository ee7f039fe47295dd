/*
 * Keeps the settings of a record search, runs the dialog with them, and converts them to and from
 * JSON text. Fields are held by name and resolved against the current dataset when a search
 * starts, so the dataset can be set or replaced after the list is filled. The dataset is borrowed:
 * a connection to its destroyed signal clears the pointer. Reading a stored form collects the
 * values in locals first and touches the component at the end.
 */
#include "search/RecordSearch.h"

#include "platform/data/Query.h"
#include "search/RecordSearchDialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace vorlina {

namespace {

// Indexed by TSearchKind in both directions, so the order must follow the enum's values: skContext
// is 2 and stands third.
const std::array<QString, 3> kindNames{QStringLiteral("skNormal"), QStringLiteral("skExtended"),
                                       QStringLiteral("skContext")};

std::runtime_error designError(const QString &what)
{
    return std::runtime_error(
        QStringLiteral("Uložené nastavení vyhledávání je chybné: %1").arg(what).toUtf8().toStdString());
}

} // namespace

data::Field *TFieldItem::Field() const
{
    if (!m_collection || !m_collection->SearchComp())
        return nullptr;
    const data::Query *dataSet = m_collection->SearchComp()->DataSet();
    return dataSet ? dataSet->findField(FieldName) : nullptr;
}

// Items live behind unique_ptr, so a reference returned here stays valid while later calls grow
// the vector; clear() ends it.
TFieldItem &TFields::Add()
{
    m_items.push_back(std::unique_ptr<TFieldItem>(new TFieldItem(this)));
    return *m_items.back();
}

TVuDBSearch::TVuDBSearch(QObject *AOwner) : QObject(AOwner), FFields(std::make_unique<TFields>(this)) {}

TVuDBSearch::~TVuDBSearch() = default;

// Drops the watch on the former dataset before the new one gets its own, so repeated calls leave
// one connection at most. Null just clears the reference.
void TVuDBSearch::setDataSet(data::Query *dataSet)
{
    disconnect(m_dataSetGone);
    FDataSet = dataSet;
    if (FDataSet)
        m_dataSetGone =
            connect(FDataSet, &QObject::destroyed, this, [this](QObject *gone) { Notification(gone); });
}

// Compares addresses and reads nothing from AComponent, whose derived part is already destroyed
// when QObject emits destroyed.
void TVuDBSearch::Notification(QObject *AComponent)
{
    if (FDataSet && AComponent == FDataSet)
        setDataSet(nullptr);
}

bool TVuDBSearch::Execute(data::Field *DefaultField, int wsize, const QString &textok, const QString &zaklad,
                          const QString &nadpis)
{
    QList<data::Field *> fields;
    // Names the dataset does not know are skipped. If none is left, the empty list makes DBSearch
    // offer every field that suits a search.
    for (int i = 0; i < FFields->count(); ++i)
        if (data::Field *field = (*FFields)[i].Field())
            fields.append(field);
    return DBSearch(FDataSet, fields, DefaultField, parent(), FVisible, FSearchKind, wsize, textok, zaklad,
                    nadpis);
}

QString TVuDBSearch::writeDesign() const
{
    QJsonObject design;
    if (FDataSet) {
        if (FDataSet->objectName().isEmpty())
            throw designError(QStringLiteral("datová sada nemá jméno, nelze na ni odkázat."));
        design.insert(QStringLiteral("DataSet"), FDataSet->objectName());
    }
    design.insert(QStringLiteral("SelectFields"), FVisible);
    design.insert(QStringLiteral("SearchKind"), kindNames.at(FSearchKind));
    QJsonArray items;
    for (int i = 0; i < FFields->count(); ++i)
        items.append(QJsonObject{{QStringLiteral("FieldName"), (*FFields)[i].FieldName}});
    design.insert(QStringLiteral("Fields"), items);
    return QString::fromUtf8(QJsonDocument(design).toJson(QJsonDocument::Indented));
}

void TVuDBSearch::readDesign(const QString &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw designError(parseError.errorString());
    if (!document.isObject())
        throw designError(QStringLiteral("očekáván objekt."));
    const QJsonObject design = document.object();

    // Everything is checked before anything changes.
    data::Query *dataSet = FDataSet;
    // A missing key keeps the current dataset, while a present one must name a child of the owner,
    // at any depth; a value that is no string reads as empty and is refused.
    if (design.contains(QStringLiteral("DataSet"))) {
        const QString name = design.value(QStringLiteral("DataSet")).toString();
        dataSet = parent() && !name.isEmpty() ? parent()->findChild<data::Query *>(name) : nullptr;
        if (!dataSet)
            throw designError(QStringLiteral("datová sada „%1“ nebyla nalezena.").arg(name));
    }
    std::optional<bool> selectFields;
    if (design.contains(QStringLiteral("SelectFields"))) {
        const QJsonValue value = design.value(QStringLiteral("SelectFields"));
        if (!value.isBool())
            throw designError(QStringLiteral("SelectFields není true ani false."));
        selectFields = value.toBool();
    }
    std::optional<TSearchKind> searchKind;
    if (design.contains(QStringLiteral("SearchKind"))) {
        const QString name = design.value(QStringLiteral("SearchKind")).toString();
        const auto found = std::find(kindNames.begin(), kindNames.end(), name);
        if (found == kindNames.end())
            throw designError(QStringLiteral("neznámý SearchKind „%1“.").arg(name));
        searchKind = TSearchKind(found - kindNames.begin());
    }
    QStringList names;
    const QJsonValue fields = design.value(QStringLiteral("Fields"));
    // Missing Fields is accepted and leaves the collection empty, unlike the other keys, whose
    // absence keeps the present setting.
    if (!fields.isUndefined() && !fields.isArray())
        throw designError(QStringLiteral("Fields není seznam."));
    for (const QJsonValue item : fields.toArray()) {
        const QJsonValue name = item.toObject().value(QStringLiteral("FieldName"));
        // toObject() turns a non-object into an empty object, whose FieldName is undefined like an
        // omitted one, so isObject() must be tested too. An omitted name is read as an empty one.
        if (!item.isObject() || !(name.isString() || name.isUndefined()))
            throw designError(QStringLiteral("položka Fields nemá podobu {\"FieldName\": \"…\"}."));
        names.append(name.toString());
    }

    setDataSet(dataSet);
    if (selectFields)
        FVisible = *selectFields;
    if (searchKind)
        FSearchKind = *searchKind;
    FFields->clear();
    for (const QString &name : names)
        FFields->Add().FieldName = name;
}

} // namespace vorlina
