#include "platform/data/Connection.h"
#include "support/Files.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace vorlina;
using vorlina::test::TestDatabase;

namespace {

// The program's own settings file beside the binary, which is a build folder:
// taken away for the test and put back as it was.
class SetAside {
public:
    explicit SetAside(QString path) : m_path(std::move(path))
    {
        if (QFile::exists(m_path))
            m_saved = test::readFile(m_path);
        QFile::remove(m_path);
    }
    ~SetAside()
    {
        QFile::remove(m_path);
        if (m_saved)
            test::writeFile(m_path, *m_saved);
    }
    SetAside(const SetAside &) = delete;
    SetAside &operator=(const SetAside &) = delete;

private:
    QString m_path;
    std::optional<QByteArray> m_saved;
};

} // namespace

// The real program, offscreen, in a working directory whose parent holds the
// shared settings: it records its start, shows the list (read while it starts),
// and a termination signal ends it the way "Opravdu" does.
TEST(EndToEnd, StartsShowsTheListAndEndsOnASignal)
{
    const QString binary = qEnvironmentVariable("VORLINA_BINARY");
    ASSERT_FALSE(binary.isEmpty()) << "VORLINA_BINARY is not set: run the tests through ctest";
    TestDatabase db(QStringLiteral("e2e"));
    db.exec(QStringLiteral("insert into pp_bedny (PARTIECELA, bedny, poradi) values ('první', '3,7,12', 1)"));

    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString work = scratch.path() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkdir(work));
    const QString shared = scratch.filePath(QStringLiteral("loravo05.ini"));
    test::writeSharedSettings(shared, db.params(), QStringLiteral("E2E"));
    const QByteArray sharedBefore = test::readFile(shared);

    const QString ownSettings = QFileInfo(binary).absolutePath() + QStringLiteral("/vorlina.ini");
    const SetAside keep(ownSettings);

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        db.exec(QStringLiteral("delete from historiem"));
        QFile::remove(work + QStringLiteral("/a.txt"));
        QFile::remove(ownSettings);

        QProcess program;
        program.setProgram(binary);
        program.setWorkingDirectory(work);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("USERNAME"), QStringLiteral("tester"));
        env.insert(QStringLiteral("COMPUTERNAME"), QStringLiteral("STANICE"));
        env.insert(QStringLiteral("VORLINA_REPORT_IDLE"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.start();
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();

        // Once the list has come whole and the program waits, it says so (for scripts/bench).
        QByteArray said;
        while (!said.endsWith('\n')) {
            ASSERT_TRUE(program.waitForReadyRead(30000))
                << "said no \"idle\": " << program.readAllStandardError().toStdString();
            said += program.readAllStandardOutput();
        }
        EXPECT_EQ(said, QByteArray("idle 1\n"));

        // "a.txt" is written as the list runs, once the window is shown.
        for (int i = 0; i < 600 && !QFile::exists(work + QStringLiteral("/a.txt")); ++i)
            ASSERT_FALSE(program.waitForFinished(50))
                << "ended early: " << program.readAllStandardError().toStdString();
        ASSERT_TRUE(QFile::exists(work + QStringLiteral("/a.txt"))) << "the list was never run";

        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000)) << "did not end on the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

        EXPECT_EQ(db.rows(QStringLiteral("select modul, pc, stredisko, computeruser, computername, misto "
                                         "from historiem")),
                  QStringList({QStringLiteral("Vorlina|E2E||tester|STANICE|")}));
        EXPECT_EQ(test::readFile(work + QStringLiteral("/a.txt")),
                  QByteArray("select * from pp_bedny\r\n\r\norder by poradi DESC\r\n"));
        EXPECT_EQ(test::readFile(ownSettings), QByteArray("[TForm1]\r\nFormVersion=0\r\n"));
        EXPECT_EQ(test::readFile(shared), sharedBefore);
    }
}

// The executable sends the list's statement before Qt's user-interface libraries
// load: it needs none of them, only its base library; the windows' library
// beside it needs them.
TEST(EndToEnd, TheExecutableLoadsTheUserInterfaceOnlyWithTheWindowsLibrary)
{
    const QString binary = qEnvironmentVariable("VORLINA_BINARY");
    ASSERT_FALSE(binary.isEmpty()) << "VORLINA_BINARY is not set: run the tests through ctest";
    const auto needed = [](const QString &file) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), file});
        EXPECT_TRUE(readelf.waitForFinished(30000)) << readelf.errorString().toStdString();
        EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
        QStringList libraries;
        for (const QByteArray &line : readelf.readAllStandardOutput().split('\n')) {
            if (line.contains("(NEEDED)"))
                libraries << QString::fromUtf8(line.mid(line.indexOf('[') + 1).chopped(1));
        }
        return libraries;
    };
    const QString folder = QFileInfo(binary).absolutePath();
    const QStringList program = needed(binary);
    const QStringList windows = needed(folder + QStringLiteral("/libvorlina-windows.so"));
    EXPECT_TRUE(program.contains(QStringLiteral("libvorlina-base.so"))) << program.join(u' ').toStdString();
    for (const QString &library : {QStringLiteral("libQt6Gui.so.6"), QStringLiteral("libQt6Widgets.so.6")}) {
        EXPECT_FALSE(program.contains(library)) << program.join(u' ').toStdString();
        EXPECT_TRUE(windows.contains(library)) << windows.join(u' ').toStdString();
    }
}

// With the server unreachable at start the connection error box is open while
// the windows are still being created; a termination signal ends the program
// there too, as a desktop session that logs out expects.
TEST(EndToEnd, ASignalEndsTheProgramWhileTheStartUpErrorBoxIsOpen)
{
    const QString binary = qEnvironmentVariable("VORLINA_BINARY");
    ASSERT_FALSE(binary.isEmpty()) << "VORLINA_BINARY is not set: run the tests through ctest";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString work = scratch.path() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkdir(work));
    data::Connection::Params nowhere;
    nowhere.server = QStringLiteral("127.0.0.1");
    nowhere.port = 1; // nothing listens there
    nowhere.user = QStringLiteral("LORAVO");
    test::writeSharedSettings(scratch.filePath(QStringLiteral("loravo05.ini")), nowhere);
    const SetAside keep(QFileInfo(binary).absolutePath() + QStringLiteral("/vorlina.ini"));

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QProcess program;
        program.setProgram(binary);
        program.setWorkingDirectory(work);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start();
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
        // The refused connection is reported at once; the box then waits for a click.
        ASSERT_FALSE(program.waitForFinished(1500))
            << "ended without the signal: " << program.readAllStandardError().toStdString();

        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000)) << "did not end on the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}
