/*
 * Runs the shared message, date, file, host, version and history routines against fixed expected
 * values. Scripted dialogs answer the message boxes, so no user has to click, and environment
 * variables set within a test steer the history values. The history tests take some expectations
 * from LocalIP, VratDatumCasMy and the build version, so a fault in one of those can surface there
 * too.
 */
#include "BuildConfig.h"
#include "common/FileUtils.h"
#include "common/MessageBoxes.h"
#include "common/SqlDates.h"
#include "common/UsageHistory.h"
#include "platform/data/Query.h"
#include "platform/sys/Dialogs.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace vorlina;

namespace {

// Turns the bound parameters into a lookup by name and checks on the way that each value is a
// string. A repeated name would overwrite the earlier one here, which is why the caller also
// compares the size of the original list.
QHash<QString, QString> paramsOf(const HistoryInsert &insert)
{
    QHash<QString, QString> values;
    for (const auto &[name, value] : insert.params) {
        EXPECT_EQ(value.typeId(), QMetaType::QString) << name.toStdString();
        values.insert(name, value.toString());
    }
    return values;
}

bool isDottedIPv4(const QString &text)
{
    // inet_pton takes only the full four-part form and returns 1 on success; a shortened address
    // such as 127.1 gives 0.
    in_addr address;
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

} // namespace

TEST(CommonRoutines, MessageBoxesGoThroughTheDialogs)
{
    test::ScriptedDialogs dialogs;
    // One answer for each box, used in the order of the calls below: the first question gets No
    // and returns 7, the second gets Yes and returns 6.
    dialogs.answer({Button::No, Button::Yes, Button::Ok, Button::Ok});
    EXPECT_EQ(Mess_dotaz2("POZOR! Kontejner 12 je naplněn tímto PP\rOpravdu Smazat ?", "POZOR"), 7);
    EXPECT_EQ(Mess_dotaz2("Přepsat?", "POZOR"), 6);
    Mess_info("Není nová verze.  ", "Vorlina");
    Mess_chyba("Není vyplněn dodavatel.", "Pozor.");

    // Has to be an ASSERT: the loop below indexes four entries, and a shorter list would be read
    // past its end.
    ASSERT_EQ(dialogs.shown.size(), 4);
    const struct {
        MessageKind kind;
        QString caption, text;
        QList<Button> buttons;
    } expected[] = {
        {MessageKind::Question,
         "POZOR",
         "POZOR! Kontejner 12 je naplněn tímto PP\rOpravdu Smazat ?",
         {Button::Yes, Button::No}},
        {MessageKind::Question, "POZOR", "Přepsat?", {Button::Yes, Button::No}},
        {MessageKind::Information, "Vorlina", "Není nová verze.  ", {Button::Ok}},
        {MessageKind::Error, "Pozor.", "Není vyplněn dodavatel.", {Button::Ok}},
    };
    // The carriage return and the trailing blanks in the texts have to arrive unchanged, so the
    // comparison is on whole strings.
    for (int i = 0; i < 4; ++i) {
        const Message &m = dialogs.shown[i];
        EXPECT_EQ(m.source, MessageSource::SystemBox) << i;
        EXPECT_EQ(m.kind, expected[i].kind) << i;
        EXPECT_EQ(m.caption, expected[i].caption) << i;
        EXPECT_EQ(m.text, expected[i].text) << i;
        EXPECT_EQ(m.buttons, expected[i].buttons) << i;
    }
}

TEST(CommonRoutines, DateTexts)
{
    const QDateTime value(QDate(2024, 3, 3), QTime(14, 5));
    EXPECT_EQ(VratDatumMy(value), "2024-03-03");
    EXPECT_EQ(VratDatumMy(value.date()), "2024-03-03");
    EXPECT_EQ(VratDatumCasMy(value), "2024-03-03 14:05:00");
    // Milliseconds are cut off, not rounded: 23:59:59.999 must not become midnight of the next
    // year.
    EXPECT_EQ(VratDatumCasMy(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))), "2024-12-31 23:59:59");
    // The year is padded to four digits, which keeps these texts sortable as plain strings.
    EXPECT_EQ(VratDatumMy(QDate(999, 1, 2)), "0999-01-02");
    EXPECT_EQ(VratDatumCasMy(zeroDateTime()), "1899-12-30 00:00:00");
    // A null date or date-time is written as the zero date, the same text that zeroDateTime()
    // gives.
    EXPECT_EQ(VratDatumCasMy(QDateTime()), "1899-12-30 00:00:00");
    EXPECT_EQ(VratDatumMy(QDate()), "1899-12-30");
}

TEST(CommonRoutines, FileDateTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vorlina.exe");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Qt sets a file time only on an open file, so this comes before close(). The odd second is
    // deliberate: 10:11:13 is read back below as 10:11:12, because GetFileDateTime goes down to an
    // even second.
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(10, 11, 13)), QFileDevice::FileModificationTime));
    file.close();

    EXPECT_EQ(VratDatumCasMy(GetFileDateTime(path)), "2024-05-01 10:11:12");
    // A missing file yields the zero date instead of an error.
    EXPECT_EQ(VratDatumCasMy(GetFileDateTime(dir.filePath("none.exe"))), "1899-12-30 00:00:00");
    EXPECT_EQ(GetFileDateTime(dir.path()), zeroDateTime()); // a folder is no file
}

TEST(CommonRoutines, HostAddresses)
{
    EXPECT_EQ(lastIPv4Of("localhost"), "127.0.0.1");
    EXPECT_EQ(lastIPv4Of("127.0.0.2"), "127.0.0.2");
    EXPECT_EQ(lastIPv4Of(""), "");
    // A machine without a network address may give an empty text, so only the form of a non-empty
    // result is checked.
    const QString local = LocalIP();
    EXPECT_TRUE(local.isEmpty() || isDottedIPv4(local)) << local.toStdString();
}

TEST(CommonRoutines, BuildInfoIsTheProjectVersion)
{
    quint16 v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    GetBuildInfo(v1, v2, v3, v4);
    EXPECT_EQ(v1, build::versionMajor);
    EXPECT_EQ(v2, build::versionMinor);
    EXPECT_EQ(v3, build::versionPatch);
    EXPECT_EQ(v4, build::versionTweak);
}

TEST(CommonRoutines, HistoryInsertBindsTenTextValues)
{
    // Quotes, a backslash, a semicolon and SQL words in one user name show that the value travels
    // as a parameter and is neither escaped nor cut.
    const QString user = QStringLiteral("Jan \"Nováček\" O'Brien\\x; drop table historiem");
    const test::ScopedEnv username("USERNAME", user);
    const test::ScopedEnv computername("COMPUTERNAME", QStringLiteral("STANICE-7"));

    // The clock is read on both sides of the call because the exact second can't be predicted.
    // Comparing the texts works since year-first, zero-padded times sort in time order.
    const QString before = VratDatumCasMy(QDateTime::currentDateTime());
    const HistoryInsert insert = ZapisHistorieM("DU", "", "Vorlina", "");
    const QString after = VratDatumCasMy(QDateTime::currentDateTime());

    EXPECT_EQ(insert.sql,
              QStringList({"insert into historiem (modul, pc, stredisko, datumcas, ipadr, computeruser, "
                           "computername, mdatumcas, mverze, misto)",
                           "values (:modul, :pc, :stredisko, :datumcas, :ipadr, :computeruser, "
                           ":computername, :mdatumcas, :mverze, :misto)"}));
    const QHash<QString, QString> v = paramsOf(insert);
    ASSERT_EQ(insert.params.size(), 10);
    EXPECT_EQ(v["modul"], "Vorlina");
    EXPECT_EQ(v["pc"], "DU");
    EXPECT_EQ(v["stredisko"], "");
    EXPECT_EQ(v["misto"], "");
    EXPECT_GE(v["datumcas"], before);
    EXPECT_LE(v["datumcas"], after);
    EXPECT_EQ(v["ipadr"], LocalIP());
    EXPECT_EQ(v["computeruser"], user);
    EXPECT_EQ(v["computername"], "STANICE-7");
    EXPECT_EQ(v["mdatumcas"], VratDatumCasMy(fileDate(programFile())));
    // The zero date would mean that the program's own file was not found, which the comparison
    // above would not notice, as both sides would then agree.
    EXPECT_NE(v["mdatumcas"], "1899-12-30 00:00:00");
    EXPECT_EQ(v["mverze"], QStringLiteral("%1.%2.%3.%4")
                               .arg(build::versionMajor)
                               .arg(build::versionMinor)
                               .arg(build::versionPatch)
                               .arg(build::versionTweak));
    // The statement text must stay the same whatever the values are.
    EXPECT_FALSE(insert.sql.join(' ').contains("Nováček"));
}

TEST(CommonRoutines, HistoryInsertFallsBackToLoginAndHostName)
{
    // The last fallback is the login of the effective user, so the expected name is taken from the
    // account running the test.
    const passwd *entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const QString login = QString::fromLocal8Bit(entry->pw_name);
    // USERNAME wins over USER, and the account's login comes last. The third row gives empty names
    // where the second gives none; both have to fall through to the login.
    const struct {
        std::optional<QString> username, user, computername;
        QString expectedUser, expectedComputer;
    } cases[] = {
        {std::nullopt, QStringLiteral("petr"), std::nullopt, "petr", QSysInfo::machineHostName()},
        {std::nullopt, std::nullopt, std::nullopt, login, QSysInfo::machineHostName()},
        {QString(), QString(), QStringLiteral("PC1"), login, "PC1"},
        {QStringLiteral("jana"), QStringLiteral("petr"), QStringLiteral("PC1"), "jana", "PC1"},
    };
    for (const auto &c : cases) {
        const test::ScopedEnv username("USERNAME", c.username);
        const test::ScopedEnv user("USER", c.user);
        const test::ScopedEnv computername("COMPUTERNAME", c.computername);
        const QHash<QString, QString> v = paramsOf(ZapisHistorieM("K2", "S", "Vorlina", "sklad"));
        EXPECT_EQ(v["computeruser"], c.expectedUser);
        EXPECT_EQ(v["computername"], c.expectedComputer);
        EXPECT_EQ(v["pc"], "K2");
        EXPECT_EQ(v["stredisko"], "S");
        EXPECT_EQ(v["misto"], "sklad");
    }
}

TEST(CommonRoutines, HistoryInsertSetOnAQuery)
{
    data::Query query;
    // An earlier statement is put in first to show that the history insert replaces it and is not
    // appended.
    query.setSql({"select 1"});
    ZapisHistorieM("DU", "", "Vorlina", "", query);
    EXPECT_EQ(query.sql(), ZapisHistorieM("DU", "", "Vorlina", "").sql);
    // The overload only fills in the query; running it is left to the caller.
    EXPECT_FALSE(query.active());
}
