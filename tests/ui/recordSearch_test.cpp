/*
 * Runs TVuDBSearch against a real table of three partners and checks which fields its dialog
 * offers, in which mode it starts and where the record pointer ends. The suite shares one
 * database, while every test gets its own window and a freshly opened query. Execute blocks while
 * the modal dialog is open, so a test first queues a handler with inDialog or whenModal, then
 * calls Execute and reads the captured values once it returns. Tests that expect no dialog keep an
 * UnexpectedDialogs alive instead, so that a stray window is counted and closed rather than left
 * waiting.
 */
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/ui/Fonts.h"
#include "search/RecordSearch.h"
#include "search/RecordSearchDialog.h"
#include "support/ModalDriver.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::TestDatabase;
using vorlina::test::whenModal;

namespace {

// What the dialog showed, read while it is open.
struct Seen {
    bool shown = false;
    QStringList offered;
    QString chosen;
    bool chooserVisible = false;
    bool listMode = false;
    bool partMatching = false;
    QString templateText;
    int firstRecordId = 0;
};

// Closes any modal window that opens while it lives (a dialog that should not appear).
class UnexpectedDialogs {
public:
    UnexpectedDialogs()
    {
        // An interval of zero fires whenever the event loop is idle, including the nested loop of
        // a modal dialog, so the dialog is closed from inside the very call that opened it.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                ++count;
                w->close();
            }
        });
        m_timer.start();
    }
    int count = 0;

private:
    QTimer m_timer;
};

class SearchComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installFonts();
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        db = new TestDatabase(QStringLiteral("searchcmp"));
        // The column types matter: a memo, a blob and a binary column stand beside plain ones, so
        // the tests can tell which are left out when no field is named.
        db->exec(QStringLiteral("create table partneri (id int primary key, poznamka text, ico varchar(12), "
                                "obrazek blob, otisk varbinary(16), nazev varchar(100), tajne varchar(10), "
                                "mesto varchar(40)) charset cp1250 collate cp1250_czech_cs"));
        db->exec(QStringLiteral("insert into partneri (id, ico, nazev, mesto) values "
                                "(1, '111', 'Agro Brno', 'Brno'), (2, '222', 'Břeclavská', 'Břeclav'), "
                                "(3, '333', 'Žďárská', 'Žďár nad Sázavou')"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    void SetUp() override
    {
        // The database outlives the test but the query does not, so hidden fields, labels and
        // calculated fields set by one test never reach the next.
        query = std::make_unique<Query>(&db->connection(), &window);
        query->setObjectName(QStringLiteral("FDQuery3adresar"));
        query->sql() << QStringLiteral("select * from partneri order by id");
        query->open();
        // One field is hidden and one has its own label, so the expected lists can show that
        // visibility counts and that the chooser displays labels, not column names.
        query->fieldByName(u"tajne").setVisible(false);
        query->fieldByName(u"nazev").setDisplayLabel(QStringLiteral("Název"));
    }

    // Reads the open dialog, then presses a button of it ("btok", "btcancel") after
    // optional keys on the template.
    static void inDialog(Seen &seen, const char *press, const QList<Qt::Key> &keys = {})
    {
        // The handler runs later, inside Execute, and keeps a reference to seen, so the caller's
        // Seen must live until Execute has returned.
        whenModal(QStringLiteral("SearchForm2"), [&seen, press, keys](QWidget *d) {
            seen.shown = true;
            auto *chooser = d->findChild<QComboBox *>(QStringLiteral("cbFields"));
            for (int i = 0; i < chooser->count(); ++i)
                seen.offered << chooser->itemText(i);
            seen.chosen = chooser->currentText();
            seen.chooserVisible = chooser->isVisible();
            seen.listMode = d->findChild<QCheckBox *>(QStringLiteral("ckExtendedSearch"))->isChecked();
            seen.partMatching = d->findChild<QCheckBox *>(QStringLiteral("ckContext"))->isChecked();
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("edtemplate"));
            seen.templateText = edit->text();
            // Keys are sent only after everything has been read, so seen holds the opening state
            // of the dialog and not the result of the keys.
            for (const Qt::Key key : keys)
                QTest::keyClick(edit, key);
            // "enter" is no button name: it stands for the Return key pressed in the template,
            // while other values are looked up as object names of buttons.
            if (QString::fromLatin1(press) == QStringLiteral("enter"))
                QTest::keyClick(edit, Qt::Key_Return);
            else
                d->findChild<QPushButton *>(QString::fromLatin1(press))->click();
        });
    }

    int currentId() const { return query->fieldByName(u"id").asInteger(); }

    static TestDatabase *db;
    QWidget window;
    // Declared after window and therefore destroyed before it, while the window passed to its
    // constructor still exists.
    std::unique_ptr<Query> query;
};
TestDatabase *SearchComponentTest::db = nullptr;

} // namespace

TEST_F(SearchComponentTest, OfferedFieldsFollowTheFieldsList)
{
    // A name that does not resolve is skipped, and case is ignored: "neni" and "ICO" together
    // offer just "ico". The field nazev is expected under its label "Název".
    const struct {
        QStringList names;
        bool selectFields;
        QStringList offered;
    } cases[] = {
        {{QStringLiteral("ico"), QStringLiteral("neni")}, false, {QStringLiteral("ico")}},
        {{QStringLiteral("neni"), QStringLiteral("ICO")}, true, {QStringLiteral("ico")}},
        // Named fields are offered whatever their type or visibility, in list order.
        {{QStringLiteral("tajne"), QStringLiteral("poznamka"), QStringLiteral("nazev")},
         true,
         {QStringLiteral("tajne"), QStringLiteral("poznamka"), QStringLiteral("Název")}},
        // Nothing resolves: every visible field that is no memo, blob or binary.
        {{QStringLiteral("neni")},
         true,
         {QStringLiteral("id"), QStringLiteral("ico"), QStringLiteral("Název"), QStringLiteral("mesto")}},
        {{},
         true,
         {QStringLiteral("id"), QStringLiteral("ico"), QStringLiteral("Název"), QStringLiteral("mesto")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        TVuDBSearch search(&window);
        search.setDataSet(query.get());
        search.setSelectFields(c.selectFields);
        for (const QString &name : c.names)
            search.Fields().Add().FieldName = name;
        Seen seen;
        inDialog(seen, "btcancel");
        EXPECT_FALSE(search.Execute(nullptr, 400));
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.offered, c.offered);
        // No default field is passed to Execute, so the first offered entry must be the chosen
        // one.
        EXPECT_EQ(seen.chosen, c.offered.first());
        // Without selectFields the chooser is hidden but still filled, which is why the offered
        // list can be compared in both cases.
        EXPECT_EQ(seen.chooserVisible, c.selectFields);
    }
}

TEST_F(SearchComponentTest, DefaultFieldIsChosenOnlyWhenOffered)
{
    // A default outside the offered fields falls back to the first one. With no names given, the
    // hidden "tajne" and the memo "poznamka" both end at "id"; with ico and nazev listed, "mesto"
    // ends at "ico".
    const struct {
        QStringList names;
        const char *defaultField;
        QString chosen;
    } cases[] = {
        {{}, "mesto", QStringLiteral("mesto")},
        {{}, "tajne", QStringLiteral("id")},
        {{}, "poznamka", QStringLiteral("id")},
        {{QStringLiteral("ico"), QStringLiteral("nazev")}, "nazev", QStringLiteral("Název")},
        {{QStringLiteral("ico"), QStringLiteral("nazev")}, "mesto", QStringLiteral("ico")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.defaultField);
        TVuDBSearch search(&window);
        search.setDataSet(query.get());
        search.setSelectFields(true);
        for (const QString &name : c.names)
            search.Fields().Add().FieldName = name;
        Seen seen;
        inDialog(seen, "btcancel");
        search.Execute(query->findField(QString::fromLatin1(c.defaultField)), 400);
        EXPECT_EQ(seen.chosen, c.chosen);
    }
}

TEST_F(SearchComponentTest, SearchKindsStartTheDialogInTheirMode)
{
    // The freshly opened query stands on record 1, so the extended search starts with its name
    // "Agro Brno" in the template. The context search also starts in list mode, but with part
    // matching on and an empty template.
    const struct {
        TSearchKind kind;
        bool listMode;
        bool partMatching;
        QString templateText;
    } cases[] = {
        {skNormal, false, false, QString()},
        {skExtended, true, false, QStringLiteral("Agro Brno")},
        {skContext, true, true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        TVuDBSearch search(&window);
        search.setDataSet(query.get());
        search.setSearchKind(c.kind);
        Seen seen;
        inDialog(seen, "btcancel");
        EXPECT_FALSE(search.Execute(query->findField(u"nazev"), 500));
        EXPECT_EQ(seen.listMode, c.listMode);
        EXPECT_EQ(seen.partMatching, c.partMatching);
        EXPECT_EQ(seen.templateText, c.templateText);
    }
}

TEST_F(SearchComponentTest, ContextSearchConfirmsTheFirstEntryWithEnter)
{
    // Record numbers count from zero, so this is id 3. Ending at id 1 proves that Enter really
    // moved the query to the first entry.
    query->setRecNo(2);
    TVuDBSearch search(&window);
    search.setDataSet(query.get());
    search.setSearchKind(skContext);
    Seen seen;
    inDialog(seen, "enter");
    EXPECT_TRUE(search.Execute(query->findField(u"nazev"), 500, QStringLiteral("převzít")));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(currentId(), 1);
}

TEST_F(SearchComponentTest, CancelAfterMovingThroughTheListGoesBack)
{
    query->setRecNo(1);
    TVuDBSearch search(&window);
    search.setDataSet(query.get());
    search.setSearchKind(skExtended);
    Seen seen;
    inDialog(seen, "btcancel", {Qt::Key_Down, Qt::Key_Down});
    EXPECT_FALSE(search.Execute(query->findField(u"nazev"), 500));
    // The search started at record number 1, which is id 2, and cancelling must return there
    // whatever was passed on the way.
    EXPECT_EQ(currentId(), 2);

    Seen picked;
    // The same two keys confirmed with Enter end at id 3. Without this half, the cancel above
    // would also pass if the keys moved nothing.
    inDialog(picked, "enter", {Qt::Key_Down, Qt::Key_Down});
    EXPECT_TRUE(search.Execute(query->findField(u"nazev"), 500));
    EXPECT_EQ(currentId(), 3);
}

TEST_F(SearchComponentTest, NothingToSearchGivesFalseWithoutADialog)
{
    Query blobs(&db->connection());
    // A memo, a blob, a binary and a hidden field: none of them qualifies when no field is named,
    // so there is nothing to offer.
    blobs.sql() << QStringLiteral("select poznamka, obrazek, otisk, tajne from partneri order by id");
    blobs.open();
    blobs.fieldByName(u"tajne").setVisible(false);
    // Away from the first record, so that a search which rewinds the query before giving up would
    // be noticed.
    blobs.setRecNo(1);
    UnexpectedDialogs unexpected;

    TVuDBSearch search(&window);
    search.setDataSet(&blobs);
    search.setSearchKind(skContext);
    EXPECT_FALSE(search.Execute(nullptr, 400));
    EXPECT_EQ(blobs.recNo(), 1);

    search.setDataSet(nullptr);
    EXPECT_FALSE(search.Execute(nullptr, 400));
    EXPECT_FALSE(DBSearch(nullptr, {}, nullptr, &window, true, skNormal, 400, {}, {}, {}));
    // Gives the zero timer a turn, so that a window opened without blocking is counted too.
    QApplication::processEvents();
    EXPECT_EQ(unexpected.count, 0);
}

TEST_F(SearchComponentTest, ErrorsWhilePreparingReachTheCaller)
{
    // Reading this field throws, which makes the search fail while it gathers values, before a
    // dialog can be shown.
    query->addCalculatedField(QStringLiteral("vadne"), FieldType::String, [](const Query &) -> QVariant {
        throw DbError(2013, QStringLiteral("Ztráta spojení"));
    });
    TVuDBSearch search(&window);
    search.setDataSet(query.get());
    search.Fields().Add().FieldName = QStringLiteral("vadne");
    UnexpectedDialogs unexpected;
    try {
        search.Execute(nullptr, 400);
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ztráta spojení"));
    }
    // An exception must leave nothing behind: controls enabled again, the wait cursor taken off
    // and no half-built dialog still owned by the window.
    EXPECT_FALSE(query->controlsDisabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window.findChild<QDialog *>(), nullptr);
    EXPECT_EQ(unexpected.count, 0);
}

TEST_F(SearchComponentTest, DialogBelongsToTheOwnersWindowAndTakesItsFont)
{
    QFont font(QStringLiteral("Tahoma"));
    // The size is set on the outer window and the search is given an inner widget. Qt does not by
    // default pass a parent's font on to a dialog, as that is a window itself, so 13 pixels in the
    // template show that the dialog took it over.
    font.setPixelSize(13);
    window.setFont(font);
    QWidget *inner = new QWidget(&window);
    TVuDBSearch search(inner);
    search.setDataSet(query.get());
    QWidget *parent = nullptr;
    int templatePixels = 0;
    int listPixels = 0;
    whenModal(QStringLiteral("SearchForm2"), [&](QWidget *d) {
        parent = d->parentWidget();
        templatePixels = d->findChild<QLineEdit *>(QStringLiteral("edtemplate"))->font().pixelSize();
        listPixels = d->findChild<QListView *>(QStringLiteral("lbfindvalues"))->font().pixelSize();
        d->close();
    });
    search.Execute(nullptr, 400);
    EXPECT_EQ(parent, inner);
    EXPECT_EQ(templatePixels, 13);
    EXPECT_EQ(listPixels, 11); // the list keeps its own font
}
