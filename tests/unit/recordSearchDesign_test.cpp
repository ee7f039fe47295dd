/*
 * Checks how a search component keeps its dataset reference and field items, and how both survive
 * being written to text and read back. The tests build the component without a database
 * connection, so Execute is only tried where it must return false. The dataset is a plain pointer
 * owned by someone else, and several tests destroy it or swap it to see that the component
 * follows. The stored form is JSON in which the dataset stands by its object name, so reading
 * needs a component under the same parent.
 */
#include "platform/data/Query.h"
#include "search/RecordSearch.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace vorlina;

namespace {

QStringList names(const TFields &fields)
{
    QStringList n;
    for (int i = 0; i < fields.count(); ++i)
        n << fields[i].FieldName;
    return n;
}

} // namespace

TEST(SearchComponent, NewComponentHasDefaultsAndExecutesToFalseWithoutADialog)
{
    QWidget window;
    // Declared after its parent, so it is destroyed first and leaves the window's child list; in
    // the opposite order the window would try to delete an object on the stack.
    TVuDBSearch search(&window);
    EXPECT_EQ(search.parent(), &window);
    EXPECT_FALSE(search.SelectFields());
    EXPECT_EQ(search.SearchKind(), skNormal);
    EXPECT_EQ(search.DataSet(), nullptr);
    EXPECT_EQ(search.Fields().count(), 0);
    EXPECT_EQ(search.Fields().SearchComp(), &search);
    EXPECT_EQ(sizeof(TSearchKind), 1u);
    EXPECT_FALSE(search.Execute(nullptr, 500));
}

TEST(SearchComponent, FieldItemsCopyTheirNameOnly)
{
    TVuDBSearch search;
    search.Fields().Add().FieldName = QStringLiteral("nazev");
    TFieldItem loose;
    loose.FieldName = QStringLiteral("ico");
    EXPECT_EQ(loose.Field(), nullptr); // outside a collection
    // Assigning into the collection replaces the name "nazev" by "ico" and leaves the count at
    // one; the item does not bring a field along.
    search.Fields()[0] = loose;
    EXPECT_EQ(names(search.Fields()), QStringList{QStringLiteral("ico")});
    const TFieldItem copy = search.Fields()[0];
    EXPECT_EQ(copy.FieldName, QStringLiteral("ico"));
    EXPECT_EQ(search.Fields()[0].Field(), nullptr); // no dataset
}

TEST(SearchComponent, DatasetGoingAwayIsForgotten)
{
    QObject owner;
    auto *query = new data::Query(nullptr, &owner);
    TVuDBSearch search(&owner);
    search.setDataSet(query);
    // The query's destructor also takes it out of owner's children, so owner does not delete it a
    // second time.
    delete query;
    EXPECT_EQ(search.DataSet(), nullptr);
    EXPECT_FALSE(search.Execute(nullptr, 400));

    // A dataset of another owner is forgotten as well: no dangling reference.
    auto other = std::make_unique<data::Query>();
    search.setDataSet(other.get());
    other.reset();
    EXPECT_EQ(search.DataSet(), nullptr);

    // A replaced dataset no longer concerns the component.
    data::Query first, second;
    search.setDataSet(&first);
    search.setDataSet(&second);
    auto gone = std::make_unique<data::Query>();
    search.setDataSet(gone.get());
    // Back to first before gone is destroyed: the end of a dataset that was once set must not
    // clear the reference to the present one.
    search.setDataSet(&first);
    gone.reset();
    EXPECT_EQ(search.DataSet(), &first);
}

TEST(SearchComponent, StoredFormRoundTrips)
{
    QObject window;
    auto *partneri = new data::Query(nullptr, &window);
    partneri->setObjectName(QStringLiteral("FDQuery3adresar"));

    TVuDBSearch stored(&window);
    stored.setDataSet(partneri);
    stored.setSelectFields(true);
    stored.setSearchKind(skContext);
    stored.Fields().Add().FieldName = QStringLiteral("NAZEVPODNI");
    // The quotes and the accented letter have to be escaped or encoded on writing and come back
    // unchanged.
    stored.Fields().Add().FieldName = QStringLiteral("název \"2\"");
    const QString design = stored.writeDesign();

    TVuDBSearch read(&window);
    // A leftover item, to show that reading replaces the collection instead of adding to it.
    read.Fields().Add().FieldName = QStringLiteral("zbytek");
    read.readDesign(design);
    EXPECT_EQ(read.DataSet(), partneri);
    EXPECT_TRUE(read.SelectFields());
    EXPECT_EQ(read.SearchKind(), skContext);
    EXPECT_EQ(names(read.Fields()),
              (QStringList{QStringLiteral("NAZEVPODNI"), QStringLiteral("název \"2\"")}));

    // Without items and without a dataset: "Fields" is still written, and reading it empties the collection.
    TVuDBSearch empty(&window);
    const QString emptyDesign = empty.writeDesign();
    EXPECT_TRUE(emptyDesign.contains(QStringLiteral("\"Fields\"")));
    EXPECT_TRUE(emptyDesign.contains(QStringLiteral("\"SelectFields\"")));
    EXPECT_TRUE(emptyDesign.contains(QStringLiteral("\"SearchKind\": \"skNormal\"")));
    EXPECT_FALSE(emptyDesign.contains(QStringLiteral("DataSet")));
    // The target still holds true, skContext and two items from the first reading, so the defaults
    // must be in the text to take effect.
    read.readDesign(emptyDesign);
    EXPECT_EQ(read.Fields().count(), 0);
    EXPECT_FALSE(read.SelectFields());
    EXPECT_EQ(read.SearchKind(), skNormal);
    EXPECT_EQ(read.DataSet(), partneri); // not stored: unchanged
}

TEST(SearchComponent, BadStoredFormIsRefusedWithoutChangingAnything)
{
    QObject window;
    TVuDBSearch search(&window);
    search.setSearchKind(skExtended);
    search.Fields().Add().FieldName = QStringLiteral("nazev");
    // Each text fails for one reason: broken JSON, a wrong top level, an unknown dataset or kind,
    // or a value of the wrong type. Where a valid "Fields": [] follows, applying it before the
    // error is noticed would empty the collection.
    const char *bad[] = {
        "{",
        "[]",
        R"({"DataSet": "neni", "Fields": []})",
        R"({"SearchKind": "skWide", "Fields": []})",
        R"({"SelectFields": "ano", "Fields": []})",
        R"({"Fields": {"FieldName": "x"}})",
        R"({"Fields": ["x"]})",
        R"({"Fields": [{"FieldName": 7}]})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(search.readDesign(QString::fromUtf8(text)), std::runtime_error);
        EXPECT_EQ(search.SearchKind(), skExtended);
        EXPECT_EQ(names(search.Fields()), QStringList{QStringLiteral("nazev")});
    }

    // Without an object name there is nothing to write as the reference, so writing throws instead
    // of dropping the dataset.
    data::Query unnamed(nullptr, &window);
    search.setDataSet(&unnamed);
    EXPECT_THROW(search.writeDesign(), std::runtime_error);
}
