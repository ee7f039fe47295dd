/*
 * The update check is run from download to installer start against a small HTTP server on
 * loopback. Each fixture test gets its own program folder, served folder and server, while two
 * signing key pairs are shared by the suite. A test usually publishes a version file, sets the
 * modification time of the installed program, runs the check and then looks at the answer, the
 * boxes shown, the files left and the paths the server was asked for. Boxes need their scripted
 * answers queued before the check runs. An installer is a shell script that writes down its
 * arguments, which proves that it was started and how.
 */
#include "app/UpdateCheck.h"
#include "platform/sys/Download.h"
#include "platform/ui/Guard.h"
#include "support/Files.h"
#include "support/Minisign.h"
#include "support/QtWarnings.h"
#include "support/ScriptedDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vorlina;

namespace {

// A socket on a free loopback port.
int loopbackSocket(sockaddr_in &address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind() picks a free one and getsockname() writes the real number back
    // into address. The socket is bound but doesn't listen yet: until the caller does that,
    // connections to it are refused.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no loopback socket");
    return fd;
}

// The port is held in network byte order and must be turned round before printing. The URL ends in
// a slash, so callers append a path without one.
QString urlOf(const sockaddr_in &address)
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port));
}

// An HTTP server on loopback serving the files under root, one connection at a
// time; a missing file gets a 404 with an HTML page. Records the request heads.
class LoopbackServer {
public:
    // The socket listens before the constructor returns, so a client may connect at once: the
    // kernel queues the connection until the thread accepts it.
    explicit LoopbackServer(QString root) : m_root(std::move(root))
    {
        sockaddr_in address;
        m_listen = loopbackSocket(address);
        m_url = urlOf(address);
        if (listen(m_listen, 8) != 0)
            throw std::runtime_error("cannot listen");
        // Started in the body, when the members declared after m_thread, such as the mutex,
        // already exist.
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        // The order matters: the failing accept() ends the loop in run(), join() waits for it, and
        // only then is the descriptor closed. Closing it earlier could let its number be reused
        // while the thread still calls accept() on it.
        shutdown(m_listen, SHUT_RDWR); // wakes accept()
        m_thread.join();
        close(m_listen);
    }

    QString url() const { return m_url; }
    // Returns a copy made under the lock, since the server thread may be appending meanwhile.
    QList<QByteArray> requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // The paths asked for, in order.
    QStringList paths() const
    {
        QStringList list;
        // The second word of the request line is the path: "GET /soubory/big HTTP/1.1" gives
        // "/soubory/big". A head without a blank gives an empty string.
        for (const QByteArray &request : requests())
            list << QString::fromLatin1(request.split(' ').value(1));
        return list;
    }

private:
    void run()
    {
        // The client is closed in the loop's step, so serve() may return early without leaking it.
        // A negative result from accept() ends the thread.
        for (int client; (client = accept(m_listen, nullptr, nullptr)) >= 0; close(client))
            serve(client);
    }

    void serve(int client)
    {
        QByteArray head;
        char buffer[4096];
        // A head may arrive in several pieces, so reading goes on until the blank line that ends
        // it, or until 64 KiB are reached. A client that hangs up earlier is neither recorded nor
        // answered.
        while (!head.contains("\r\n\r\n") && head.size() < 65536) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            head.append(buffer, got);
        }
        {
            // Recorded before the answer is sent, so a test that has received an answer is sure to
            // find its request in the list.
            const std::lock_guard lock(m_mutex);
            m_requests << head;
        }
        const QString path = QString::fromLatin1(head.split(' ').value(1));
        QFile file(m_root + path);
        QByteArray response;
        // The path starts with a slash and is simply appended to the root. One containing ".."
        // would lead out of it and gets the 404 page, as does a file that cannot be opened.
        if (!path.contains(QStringLiteral("..")) && file.open(QIODevice::ReadOnly)) {
            const QByteArray body = file.readAll();
            response = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body;
        } else {
            const QByteArray page = "<html><body><h1>404 Not Found</h1></body></html>\n";
            response = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                       QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        }
        // send() may take only part of a large body, so the rest is sent in further rounds.
        // MSG_NOSIGNAL turns a client that hung up into an error return, where SIGPIPE would end
        // the whole test program.
        for (qsizetype sent = 0; sent < response.size();) {
            const ssize_t put =
                send(client, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
            if (put <= 0)
                return;
            sent += put;
        }
    }

    QString m_root;
    QString m_url;
    int m_listen = -1;
    std::thread m_thread;
    // Mutable because requests() is const and still has to lock it.
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
};

// Text without a zone is read as local time, the same as the times built from a QDate and QTime.
// Malformed text gives an invalid QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QByteArray cp1250(const QString &text)
{
    return QStringEncoder("windows-1250").encode(text);
}

// The server's root is tmp/server and the published files lie in its subfolder soubory, so a file
// "x" in served is asked for as "/soubory/x". The program folder is kept apart from it, which lets
// a test tell downloaded files from published ones.
class Update : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Loopback only, whatever proxy the environment names.
        qputenv("no_proxy", "*");
        // Keys are made once for the suite, since the tests only read them. Pair "a" is the
        // publisher's in settings(); pair "b" serves as a foreign key.
        keys = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(keys->isValid());
        for (const char *name : {"a", "b"})
            ASSERT_EQ(test::makeMinisignKeys(keys->filePath(QString::fromLatin1(name))), "");
        keyA = QString::fromLatin1(test::minisignPublicKey(keys->filePath("a.pub")));
        keyB = QString::fromLatin1(test::minisignPublicKey(keys->filePath("b.pub")));
    }
    // Removes the key folder at the end of the suite rather than during the destruction of static
    // objects.
    static void TearDownTestSuite() { keys.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // A blank in the folder: the installer's command line must keep it whole.
        folder = tmp.filePath("program files") + u'/';
        // Like folder, it ends in a slash, because file names are appended to both directly.
        served = tmp.filePath("server/soubory") + u'/';
        argsFile = tmp.filePath("installer.args");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(served));
        server = std::make_unique<LoopbackServer>(tmp.filePath("server"));
    }

    // Returned by value, so a test may change the address or the key in its copy without touching
    // the other cases.
    UpdateSettings settings() const { return {server->url(), keyA, folder}; }

    // The published time is looked for in the second line, so the line given here follows a
    // heading. The final CR LF ends that line and adds no third one.
    void publishVersion(const QByteArray &secondLine)
    {
        test::writeFile(served + "setupvorlina.ver", "[Vorlina]\r\n" + secondLine + "\r\n");
    }

    // The installed version is known by the file's modification time, so the program file itself
    // stays empty. A second call for the same test just sets a new time.
    void install(const QDateTime &written)
    {
        QFile file(folder + programFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }

    // A stand-in installer that writes its arguments, one a line, to argsFile.
    QByteArray standInInstaller() const
    {
        // The arguments go to a ".part" file that is then renamed. waitForArgs() looks only for
        // the final name and so can't read a half-written file.
        return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + ".part' && mv '" +
               argsFile.toUtf8() + ".part' '" + argsFile.toUtf8() + "'\n";
    }

    // Publishes a newer build: the version file, the installer and its signature.
    void publishNewer(const QByteArray &installer, const char *key = "a")
    {
        // The installed file is some 22 hours older than the time published on the next line, so a
        // check must find a newer build.
        install(at("2024-04-30T10:00:00"));
        publishVersion("x vorlina 2024-05-01 08:00:00.000");
        test::writeFile(served + "setupvorlina", installer);
        // Signing comes after the installer is written, as the signature covers its bytes.
        // minisign puts it beside the file as setupvorlina.minisig, where the server can serve it.
        ASSERT_EQ(test::minisign({"-S", "-s", keys->filePath(QString::fromLatin1(key) + ".key"), "-m",
                                  served + "setupvorlina"}),
                  "");
    }

    QByteArray waitForArgs() const
    {
        // Looks every 10 ms, for about 30 seconds at most. If the file never comes, readFile()
        // returns its "<missing>" marker and the caller's comparison fails.
        for (int i = 0; i < 3000 && !QFile::exists(argsFile); ++i)
            QThread::msleep(10);
        return test::readFile(argsFile);
    }

    static inline std::unique_ptr<QTemporaryDir> keys;
    static inline QString keyA, keyB;
    QTemporaryDir tmp;
    QString folder, served, argsFile;
    // Declared after tmp and so destroyed before it: the server thread has ended when the folder
    // it serves is removed.
    std::unique_ptr<LoopbackServer> server;
};

TEST_F(Update, DownloadAsksForAFreshCopyAndKeepsOnlyWholeAnswers)
{
    QByteArray big;
    // The pattern repeats every 251 bytes, which divides no power of two, so a block of 4096 bytes
    // lost or written twice would shift it and show up in the comparison.
    for (int i = 0; i < 1'000'000; ++i)
        big += char(i % 251);
    test::writeFile(served + "big", big);
    const QString target = folder + "target";

    ASSERT_TRUE(DownloadURL_NOCache(server->url() + "soubory/big", target));
    EXPECT_EQ(test::readFile(target), big);
    const QByteArray head = server->requests().value(0);
    EXPECT_TRUE(head.startsWith("GET /soubory/big HTTP/1.1\r\n")) << head.toStdString();
    for (const char *header :
         {"\r\nUser-Agent: Tovrix\r\n", "\r\nCache-Control: no-cache\r\n", "\r\nPragma: no-cache\r\n"})
        EXPECT_TRUE(head.contains(header)) << header;

    // A 404 page is no body: the old file stays, and no file appears where there was none.
    EXPECT_FALSE(DownloadURL_NOCache(server->url() + "soubory/missing", target));
    EXPECT_EQ(test::readFile(target), big);
    EXPECT_FALSE(DownloadURL_NOCache(server->url() + "soubory/missing", folder + "new"));
    EXPECT_FALSE(QFile::exists(folder + "new"));
    // The server has this file, but the target's folder doesn't exist: failing to write counts as
    // a failed download too.
    EXPECT_FALSE(DownloadURL_NOCache(server->url() + "soubory/big", tmp.filePath("no such folder/x")));
    // Hidden files are listed as well, so a temporary file left by a failed download would be
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"target"});
}

// "A" means that a newer build is published, "N" that none is. The installed time is rounded down
// to even seconds first: 08:00:01 becomes 08:00:00, which equals 08:00:00 and gives "N", but is
// older than 08:00:02 and gives "A". A missing program file counts as 1899-12-30, so a published
// time is newer; without a published time the answer is "N" even then.
TEST_F(Update, ComparesPublishedTimeWithInstalledFile)
{
    const struct {
        const char *name;
        QByteArray line;
        QDateTime installed; // invalid: no program file
        const char *result;
        const char *installedText, *publishedText;
    } cases[] = {
        {"newer", "x vorlina 2024-05-01 08:00:00.000", at("2024-04-30T10:00:00"), "A", "2024-04-30 10:00:00",
         "2024-05-01 08:00:00"},
        {"equal", "x vorlina 2024-05-01 08:00:00.000", at("2024-05-01T08:00:00"), "N", "2024-05-01 08:00:00",
         "2024-05-01 08:00:00"},
        {"older", "x vorlina 2024-05-01 08:00:00.000", at("2024-06-01T00:00:00"), "N", "2024-06-01 00:00:00",
         "2024-05-01 08:00:00"},
        {"capitals", "C:\\P\\VORLINA 2024-05-01 08:00:00.000 build 7", at("2024-04-30T10:00:00"), "A",
         "2024-04-30 10:00:00", "2024-05-01 08:00:00"},
        {"odd second", "x vorlina 2024-05-01 08:00:00.000", at("2024-05-01T08:00:01"), "N",
         "2024-05-01 08:00:00", "2024-05-01 08:00:00"},
        {"no installed file", "x vorlina 2024-05-01 08:00:00.000", QDateTime(), "A", "1899-12-30 00:00:00",
         "2024-05-01 08:00:00"},
        {"blanks and controls around, no .000", "vorlina \t2024-05-01 08:00:02\t ", at("2024-05-01T08:00:01"),
         "A", "2024-05-01 08:00:00", "2024-05-01 08:00:02"},
        {"no program name: empty token", "x 2024-05-01 08:00:00.000", QDateTime(), "N", "1899-12-30 00:00:00",
         ""},
    };
    for (const auto &c : cases) {
        // Clears the file of the row before, or "no installed file" would find one.
        QFile::remove(folder + programFileName());
        if (c.installed.isValid())
            install(c.installed);
        publishVersion(c.line);
        EXPECT_EQ(zjistinv("setupvorlina", programFileName(), false, settings()), c.result) << c.name;
        // Comparing the whole log also shows that each check replaces it: appended rows would make
        // it longer than two lines.
        EXPECT_EQ(test::readFile(folder + "verze.log"), QByteArray("Verze programu: ") + c.installedText +
                                                            "\r\nVerze internet: " + c.publishedText + "\r\n")
            << c.name;
    }
    EXPECT_FALSE(server->paths().contains("/soubory/setupvorlina")) << "no installer without iprogram";
}

TEST_F(Update, VersionFileEncodingsAndLineEnds)
{
    // Its dash and accented letters have different bytes in each encoding, so the first line puts
    // the decoding to the test before the second line is reached.
    const QString first = QStringLiteral("Vorlina – žluťoučký kůň");
    const QString second = QStringLiteral("Verze vorlina 2024-05-01 08:00:00.000");
    // The byte order mark tells the reader that the file is UTF-16 and in which byte order.
    const auto utf16 = [](const QString &text, QStringConverter::Encoding encoding) {
        return QByteArray(QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text));
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1250, CR LF", cp1250(first + "\r\n" + second + "\r\n")},
        {"Windows-1250, CR", cp1250(first + "\r" + second)},
        {"UTF-8 with BOM, LF", "\xEF\xBB\xBF" + (first + "\n" + second + "\n").toUtf8()},
        {"UTF-16LE", utf16(first + "\r\n" + second + "\r\n", QStringConverter::Utf16LE)},
        {"UTF-16BE", utf16(first + "\r\n" + second, QStringConverter::Utf16BE)},
        {"empty first line", "\r\n" + second.toLatin1()},
    };
    install(at("2024-04-30T10:00:00"));
    for (const auto &c : cases) {
        test::writeFile(served + "setupvorlina.ver", c.bytes);
        EXPECT_EQ(zjistinv("setupvorlina", programFileName(), false, settings()), "A") << c.name;
        EXPECT_TRUE(test::readFile(folder + "verze.log").endsWith("Verze internet: 2024-05-01 08:00:00\r\n"))
            << c.name;
    }
}

TEST_F(Update, NoVersionFileGivesN)
{
    // Nothing published: the server answers 404.
    EXPECT_EQ(zjistinv("setupvorlina", programFileName(), true, settings()), "N");
    // Installing was allowed by the third argument, yet without a version file neither the
    // installer nor its signature is asked for.
    EXPECT_EQ(server->paths(), QStringList{"/soubory/setupvorlina.ver"});

    // Nobody listens on the port.
    sockaddr_in address;
    // Bound but never listening, the socket refuses connections, and as long as it is open no
    // other program can take the port and answer instead.
    const int bound = loopbackSocket(address);
    UpdateSettings unreachable = settings();
    unreachable.baseUrl = urlOf(address);
    EXPECT_EQ(zjistinv("setupvorlina", programFileName(), true, unreachable), "N");
    close(bound);

    // Neither the log nor a part of a download may be left by a check that got no version file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(Update, OldVersionFileIsDeletedBeforeTheNextCheck)
{
    install(at("2024-05-01T08:00:00"));
    publishVersion("x vorlina 2024-05-01 08:00:00.000");
    EXPECT_EQ(zjistinv("setupvorlina", programFileName(), true, settings()), "N");
    EXPECT_TRUE(QFile::exists(folder + "setupvorlina.ver")) << "N keeps the version file";

    // A newer build is published but the server no longer answers: the kept file
    // must not be read again.
    test::writeFile(folder + "setupvorlina.ver", "[Vorlina]\r\nx vorlina 2030-01-01 00:00:00.000\r\n");
    QFile::remove(served + "setupvorlina.ver");
    // The planted file says 2030 and the installed one is from 2024, so reading the old file would
    // give "A". The answer "N" and the missing file show that it was deleted before the download
    // failed.
    EXPECT_EQ(zjistinv("setupvorlina", programFileName(), true, settings()), "N");
    EXPECT_FALSE(QFile::exists(folder + "setupvorlina.ver"));
}

TEST_F(Update, VersionFileWithoutSecondLineIsAnError)
{
    install(at("2024-04-30T10:00:00"));
    QByteArray big = "[Vorlina]\r\n";
    // With the heading this makes 71,691 bytes, above the limit of 65,536.
    big += QByteArray(70 * 1024, 'x');
    const struct {
        const char *name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"one line", "x vorlina 2024-05-01 08:00:00.000\r\n",
         QStringLiteral("Soubor „%1setupvorlina.ver“ nemá druhý řádek.").arg(folder)},
        {"empty", "", QStringLiteral("Soubor „%1setupvorlina.ver“ nemá druhý řádek.").arg(folder)},
        {"too large", big,
         QStringLiteral("Soubor „%1setupvorlina.ver“ nelze přečíst: soubor je větší než 64 KiB").arg(folder)},
    };
    for (const auto &c : cases) {
        test::writeFile(served + "setupvorlina.ver", c.bytes);
        test::ScriptedDialogs dialogs;
        dialogs.acknowledge();
        bool ended = false;
        // The menu command's handler runs guarded: the error ends it with the default report.
        EXPECT_FALSE(runGuarded([&] { runUpdateCheck(settings(), [&] { ended = true; }); })) << c.name;
        ASSERT_EQ(dialogs.shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::ErrorReport) << c.name;
        EXPECT_EQ(dialogs.shown[0].text, c.message) << c.name;
        EXPECT_FALSE(ended);
        EXPECT_FALSE(QFile::exists(folder + "verze.log")) << c.name;
    }
    // The server lives through all three rows, so its list holds one request for each of them.
    EXPECT_EQ(server->paths(), QStringList(3, QStringLiteral("/soubory/setupvorlina.ver")))
        << "nothing else fetched";
}

TEST_F(Update, SignedInstallerIsStartedOnTheProgramFolder)
{
    publishNewer(standInInstaller());
    test::ScriptedDialogs dialogs;
    dialogs.acknowledge();
    // A counter rather than a flag, so that a second call of the callback would be noticed.
    int ended = 0;
    runUpdateCheck(settings(), [&] { ++ended; });

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].source, MessageSource::PlatformDialog);
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(dialogs.shown[0].text,
              "Nyní bude aktualizován program Vorlina. \rBude proveden restart programu!");
    EXPECT_EQ(dialogs.shown[0].buttons, QList<Button>{Button::Ok});
    EXPECT_EQ(ended, 1);
    // The installer runs as a process of its own, so its file may appear some time after the check
    // returns. One line means one argument: the blank in "program files" didn't split it.
    EXPECT_EQ(waitForArgs(), "/DIR=" + folder.toUtf8() + "\n");
    EXPECT_EQ(server->paths(), (QStringList{"/soubory/setupvorlina.ver", "/soubory/setupvorlina",
                                            "/soubory/setupvorlina.minisig"}));
    // The installer has to stay, since it is being run from there; its signature is no longer
    // needed once checked.
    EXPECT_EQ(test::readFile(folder + "setupvorlina"), standInInstaller());
    EXPECT_FALSE(QFile::exists(folder + "setupvorlina.minisig"));
}

TEST_F(Update, AnInstallerThatCannotStartKeepsTheProgramRunning)
{
    // Signed properly, so it passes verification and fails only when started. The literal is split
    // because "\x7fE" would be read as one hex escape, and the 15 bytes are 1 for \x7f and 14 for
    // the text.
    publishNewer(QByteArray("\x7f"
                            "ELF not really",
                            15));
    test::ScriptedDialogs dialogs;
    // Two boxes are expected: the announcement of the update, then the error after the failed
    // start.
    dialogs.acknowledge(2);
    int ended = 0;
    runUpdateCheck(settings(), [&] { ++ended; });
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text,
              "Nyní bude aktualizován program Vorlina. \rBude proveden restart programu!");
    EXPECT_EQ(dialogs.shown[1].kind, MessageKind::Error);
    EXPECT_EQ(dialogs.shown[1].text, "Instalační program nelze spustit. Program Vorlina poběží dál.");
}

TEST_F(Update, InstallerCommandLine)
{
    // The program is quoted only when its path contains a blank, while the folder after /DIR= is
    // quoted in both cases.
    EXPECT_EQ(installerCommandLine("/opt/vorlina/"), "/opt/vorlina/setupvorlina /DIR=\"/opt/vorlina/\"");
    EXPECT_EQ(installerCommandLine("/opt/my apps/"), "\"/opt/my apps/setupvorlina\" /DIR=\"/opt/my apps/\"");
}

// The time is the trimmed piece between the program's name and the next bar, the next occurrence
// of the name or the end of the line. In "vorlina x VORLINA y" that is "x", as case is ignored. No
// second line gives nullopt, while an empty one gives an empty string: "a\n\n" has a second line,
// but one line with its end does not.
TEST(VersionFile, TimeIsThePieceOfTheSecondLineAfterTheProgramName)
{
    const struct {
        const char *name;
        QByteArray bytes;
        std::optional<QString> time;
    } cases[] = {
        {"published", "[Vorlina]\r\nx vorlina 2024-05-01 08:00:00.000\r\n", "2024-05-01 08:00:00"},
        {"no second line", "x vorlina 2024-05-01 08:00:00.000\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"empty second line", "a\n\n", ""},
        {"third line not read", "a\nx vorlina 1\nvorlina 2", "1"},
        {"a bar cuts too", "a\nvorlina 2024-05-01|08:00", "2024-05-01"},
        {"the name again cuts", "a\nvorlina x VORLINA y", "x"},
        {"lone CRs end lines", "a\rvorlina 7\r", "7"},
        {"UTF-16 without a second line", QByteArray::fromHex("fffe76000a00"), std::nullopt}, // "v\n"
    };
    for (const auto &c : cases)
        EXPECT_EQ(versionFileTime(c.bytes, QStringLiteral("vorlina")), c.time) << c.name;
}

TEST_F(Update, InstallerFailingVerificationIsDeletedNotStarted)
{
    const struct {
        const char *name;
        // Changes either the published files or the settings, after a good update has been
        // published, so each row has a single cause of failure.
        std::function<void(UpdateSettings &)> spoil;
    } cases[] = {
        {"tampered installer",
         [this](UpdateSettings &) {
             test::writeFile(served + "setupvorlina", standInInstaller() + "echo tampered\n");
         }},
        {"signed with another key", [this](UpdateSettings &) { publishNewer(standInInstaller(), "b"); }},
        {"checked against another key", [](UpdateSettings &s) { s.publicKey = keyB; }},
        {"no signature", [this](UpdateSettings &) { QFile::remove(served + "setupvorlina.minisig"); }},
        {"no publisher key", [](UpdateSettings &s) { s.publicKey.clear(); }},
        {"no installer", [this](UpdateSettings &) { QFile::remove(served + "setupvorlina"); }},
    };
    for (const auto &c : cases) {
        // Publishes everything again, which undoes what the row before changed or deleted.
        publishNewer(standInInstaller());
        UpdateSettings s = settings();
        c.spoil(s);
        // A stale installer and signature from an earlier run are not taken for the new ones
        // (the signature empty where the case took the served one away).
        test::writeFile(folder + "setupvorlina", standInInstaller());
        // The empty default matters: without it a missing signature would be planted as the text
        // "<missing>".
        test::writeFile(folder + "setupvorlina.minisig", test::readFile(served + "setupvorlina.minisig", {}));

        test::ScriptedDialogs dialogs;
        dialogs.acknowledge();
        // Without this the logged rejection would itself fail the test. It also demands that the
        // warning comes, in every row.
        const test::ExpectQtWarning rejected(QStringLiteral("Update installer rejected: "));
        bool ended = false;
        runUpdateCheck(s, [&] { ended = true; });
        ASSERT_EQ(dialogs.shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::PlatformDialog) << c.name;
        EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error) << c.name;
        // The user sees the same text whatever the cause; the warning log is where a rejection can
        // be told from it.
        EXPECT_EQ(dialogs.shown[0].text, "Chyba připojení. ") << c.name;
        EXPECT_FALSE(ended) << c.name;
        EXPECT_FALSE(QFile::exists(folder + "setupvorlina")) << c.name;
        EXPECT_FALSE(QFile::exists(folder + "setupvorlina.minisig")) << c.name;
        EXPECT_TRUE(QFile::exists(folder + "verze.log")) << c.name;
    }
    EXPECT_FALSE(QFile::exists(argsFile)) << "nothing was started";
}

TEST_F(Update, MenuCommandWithoutNewBuildOrServer)
{
    install(at("2024-05-01T08:00:00"));
    publishVersion("x vorlina 2024-05-01 08:00:00.000");
    {
        // Each part has its own dialogs, so an answer left over fails the part it belongs to and
        // can't slip into the next.
        test::ScriptedDialogs dialogs;
        dialogs.acknowledge();
        // This callback stands for ending the program, so calling it at all is the failure.
        runUpdateCheck(settings(), [] { FAIL() << "the program must go on"; });
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::SystemBox);
        EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Information);
        EXPECT_EQ(dialogs.shown[0].caption, "Vorlina");
        EXPECT_EQ(dialogs.shown[0].text, "Není nová verze.  ");
    }
    {
        // With the folder gone, the checks below can show that the two later commands write
        // nothing: anything saved would have to create it again.
        QDir(folder).removeRecursively();
        test::ScriptedDialogs dialogs;
        dialogs.acknowledge();
        UpdateSettings none = settings();
        none.baseUrl.clear();
        runUpdateCheck(none, [] { FAIL() << "the program must go on"; });
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::SystemBox);
        EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Information);
        EXPECT_EQ(dialogs.shown[0].caption, "Vorlina");
        EXPECT_EQ(dialogs.shown[0].text, "Adresa serveru aktualizací není nastavena.");
        // The server's list runs on from the first part, so 1 means that no request was added
        // since.
        EXPECT_EQ(server->paths().size(), 1) << "only the first check asked the server";
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
    {
        // Installed from the package: updates come the same way, even with a server named.
        test::ScriptedDialogs dialogs;
        dialogs.acknowledge();
        UpdateSettings packaged = settings();
        // The address is still set here, so this shows that being packaged is enough to stop the
        // check before any request.
        packaged.packaged = true;
        runUpdateCheck(packaged, [] { FAIL() << "the program must go on"; });
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Information);
        EXPECT_EQ(dialogs.shown[0].text, "Program Vorlina byl nainstalován jako balíček systému. Novou verzi "
                                         "dodá jako balíček správce systému.");
        EXPECT_EQ(server->paths().size(), 1) << "the server was not asked";
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

} // namespace
