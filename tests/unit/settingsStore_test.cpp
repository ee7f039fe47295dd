#include "platform/sys/SettingsStore.h"
#include "support/Files.h"
#include "support/ScopedWorkDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using vorlina::SettingsStore;
using vorlina::test::readFile;
using vorlina::test::ScopedWorkDir;
using vorlina::test::writeFile;

namespace {

const QByteArray sharedSettings =
    "; loravo\r\n[logon]\r\n IP = db.example \r\nUser=\"LORAVO2\"\r\nPassword='tajn\xe9'\r\n"
    "SQLport=3306\r\nDatabase=loravo\r\nCisloPC=K2\r\nFormVersion=5\r\n";

// The main window's program folder is a subfolder of a scratch folder whose
// working directory "work" has the shared settings in its parent.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkpath("program"));
        writeFile(sharedPath, sharedSettings);
        work.emplace(root.filePath("work"));
        ASSERT_TRUE(work->isValid());
    }

    // What the main window does while it is created: read the shared settings,
    // then point the store at its own file.
    QStringList readSharedThenPointAtOwnFile(SettingsStore &store)
    {
        store.setIniFileName("../loravo05.ini");
        store.setIniSection("LogON");
        QStringList values;
        values << store.readString("IP", "localhost") << store.readString("User", "LORAVO")
               << store.readString("Password", "") << store.readString("SQLport", "21214")
               << store.readString("Database", "loravo") << store.readString("CisloPC", "DU");
        store.setIniSection(QString());
        store.setIniFileName(ownPath);
        return values;
    }

    QTemporaryDir root;
    QString sharedPath = root.filePath("loravo05.ini");
    QString ownPath = root.filePath("program/vorlina.ini");
    std::optional<ScopedWorkDir> work;
};

} // namespace

TEST_F(SettingsStoreTest, RunOfTheMainWindowWritesOnlyFormVersion)
{
    SettingsStore store("TForm1");
    EXPECT_EQ(readSharedThenPointAtOwnFile(store),
              QStringList({"db.example", "LORAVO2", "tajné", "3306", "loravo", "K2"}));
    EXPECT_EQ(store.iniSection(), "TForm1");

    store.restore();
    store.save();

    EXPECT_EQ(readFile(ownPath), "[TForm1]\r\nFormVersion=0\r\n");
    EXPECT_EQ(readFile(sharedPath), sharedSettings);
}

TEST_F(SettingsStoreTest, DefaultsWithoutSharedFile)
{
    QFile::remove(sharedPath);
    SettingsStore store("TForm1");
    EXPECT_EQ(readSharedThenPointAtOwnFile(store),
              QStringList({"localhost", "LORAVO", "", "21214", "loravo", "DU"}));
    EXPECT_FALSE(QFile::exists(sharedPath));
}

TEST_F(SettingsStoreTest, NeverWritesTheFileItOnlyRead)
{
    // Destroyed while still pointed at the shared file, before it was ever shown.
    SettingsStore early("TForm1");
    early.setIniFileName("../loravo05.ini");
    early.setIniSection("LogON");
    early.save();

    // Shown and then pointed elsewhere: the save goes to the file it restored from.
    SettingsStore moved("TForm1");
    readSharedThenPointAtOwnFile(moved);
    moved.restore();
    moved.setIniFileName("../loravo05.ini");
    moved.setIniSection("LogON");
    moved.save();

    EXPECT_EQ(readFile(sharedPath), sharedSettings);
    EXPECT_EQ(readFile(ownPath), "[TForm1]\r\nFormVersion=0\r\n");
}

TEST_F(SettingsStoreTest, WindowNeverShownCreatesNoFile)
{
    SettingsStore store("TFprih");
    store.setIniFileName(root.filePath("program/tobrena.ini"));
    store.save();
    EXPECT_FALSE(QFile::exists(root.filePath("program/tobrena.ini")));
}

TEST_F(SettingsStoreTest, KeepsOtherLinesAndSavesOncePerShow)
{
    const QByteArray before = "[Jiné]\r\nA=1\r\n[TForm1]\r\nFormVersion=7\r\nLeft=10\r\n";
    writeFile(ownPath, before);
    SettingsStore store("TForm1");
    store.setIniFileName(ownPath);

    store.restore();
    store.save();
    EXPECT_EQ(readFile(ownPath), "[Jiné]\r\nA=1\r\n[TForm1]\r\nFormVersion=0\r\nLeft=10\r\n");

    // Closed, then destroyed: the second save writes nothing.
    ASSERT_TRUE(QFile::remove(ownPath));
    store.save();
    EXPECT_FALSE(QFile::exists(ownPath));

    // Shown again: the next close writes again.
    store.restore();
    store.save();
    EXPECT_EQ(readFile(ownPath), "[TForm1]\r\nFormVersion=0\r\n");
}

TEST_F(SettingsStoreTest, FailedSaveNamesTheFile)
{
    SettingsStore store("TForm1");
    const QString missing = root.filePath("chybí/vorlina.ini");
    store.setIniFileName(missing);
    store.restore();
    try {
        store.save();
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(missing)) << e.what();
    }
    store.save(); // already given up: no second error
}
