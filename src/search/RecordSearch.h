#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorlina {

namespace data {
class Field;
class Query;
} // namespace data

// The mode the search dialog starts in.
enum TSearchKind : std::uint8_t {
    skNormal = 0,   // direct mode: OK locates the typed value
    skExtended = 1, // list mode, prefix matching
    skContext = 2,  // list mode, part matching
};

class TFields;
class TVuDBSearch;

// One field the component offers, by name.
class TFieldItem {
public:
    TFieldItem() = default;
    // A copy stands outside any collection; assigning copies the name only.
    TFieldItem(const TFieldItem &other) : FieldName(other.FieldName) {}
    TFieldItem &operator=(const TFieldItem &other)
    {
        FieldName = other.FieldName;
        return *this;
    }

    QString FieldName;

    // The field named FieldName in the dataset of the component that owns the
    // collection; none outside a collection, without a dataset or without such a field.
    data::Field *Field() const;

private:
    friend class TFields;
    explicit TFieldItem(TFields *collection) : m_collection(collection) {}
    TFields *m_collection = nullptr;
};

// The fields a TVuDBSearch offers, in order.
class TFields {
public:
    explicit TFields(TVuDBSearch *searchComp) : m_searchComp(searchComp) {}
    TFields(const TFields &) = delete;
    TFields &operator=(const TFields &) = delete;

    TVuDBSearch *SearchComp() const { return m_searchComp; }

    TFieldItem &Add(); // a new item with an empty name
    int count() const { return int(m_items.size()); }
    void clear() { m_items.clear(); }

    // Assigning to an item copies the other item's name onto it.
    TFieldItem &operator[](int index) { return *m_items.at(size_t(index)); }
    const TFieldItem &operator[](int index) const { return *m_items.at(size_t(index)); }

private:
    TVuDBSearch *m_searchComp;
    std::vector<std::unique_ptr<TFieldItem>> m_items;
};

// Lets the user pick one record of DataSet in the search dialog. Execute returns
// true when a record was confirmed; the dataset then stands on it. Otherwise the
// dataset is back on the record that was current before.
//
// Stored form: writeDesign() gives the settings as a JSON object
//   {"DataSet": "<query's objectName>", "SelectFields": false, "SearchKind": "skNormal",
//    "Fields": [{"FieldName": "nazev"}, ...]}
// ("DataSet" only when one is set; "Fields" always). A window that places the
// component keeps this text in its .ui as a string property of the window, named
// after the component (stdset="0"), and hands it to readDesign() after setupUi().
class TVuDBSearch : public QObject {
    Q_OBJECT
public:
    explicit TVuDBSearch(QObject *AOwner = nullptr);
    ~TVuDBSearch() override;

    TFields &Fields() { return *FFields; }
    const TFields &Fields() const { return *FFields; }

    data::Query *DataSet() const { return FDataSet; }
    void setDataSet(data::Query *dataSet);
    bool SelectFields() const { return FVisible; }
    void setSelectFields(bool selectFields) { FVisible = selectFields; }
    TSearchKind SearchKind() const { return FSearchKind; }
    void setSearchKind(TSearchKind searchKind) { FSearchKind = searchKind; }

    // Opens the dialog over DataSet. wsize is the dialog's width; empty textok,
    // zaklad and nadpis keep the OK caption, the empty template and the window caption.
    bool Execute(data::Field *DefaultField, int wsize, const QString &textok = {}, const QString &zaklad = {},
                 const QString &nadpis = {});

    QString writeDesign() const;
    // Reads a stored form. The dataset is looked up by object name among the
    // component's owner's children. A malformed text or an unknown dataset throws
    // before anything is changed; the collection is replaced by the stored list.
    void readDesign(const QString &text);

private:
    // A component going away: the dataset reference is dropped when it is the dataset.
    void Notification(QObject *AComponent);

    std::unique_ptr<TFields> FFields;
    data::Query *FDataSet = nullptr;
    bool FVisible = false;
    TSearchKind FSearchKind = skNormal;
    QMetaObject::Connection m_dataSetGone;
};

} // namespace vorlina
