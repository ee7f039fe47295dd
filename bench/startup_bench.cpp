// The program's start as the clerk sees it, timed from outside: from the moment
// the program is started until the main list has come whole and the program
// waits for the clerk ("idle ROWS" on its standard output, VORLINA_REPORT_IDLE).
// Beside it, in the same run and alternating with it, a bare client started the
// same way: a process that connects, sends the list's statement and keeps the
// whole result with mysql_store_result.
//
//   startup_bench PROGRAM HOST PORT USER PASSWORD DATABASE [ROUNDS]
//
// Each start is checked from outside once it says it is idle: the server runs
// no statement for it, and it takes no processor time for a while after.

#include <mysql.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char statement[] = "select * from pp_bedny\n\norder by poradi DESC";

struct Server {
    std::string host, port, user, password, database;
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    std::exit(1);
}

MYSQL *connectTo(const Server &s)
{
    MYSQL *m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "cp1250");
    mysql_options(m, MYSQL_READ_DEFAULT_FILE, "/dev/null");
    if (!mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                            unsigned(std::stoul(s.port)), nullptr, 0))
        fail(std::string("connect: ") + mysql_error(m));
    return m;
}

// The bare client, in a process of its own.
int bareClient(const Server &s)
{
    MYSQL *m = connectTo(s);
    if (mysql_real_query(m, statement, sizeof statement - 1))
        fail(std::string("bare query: ") + mysql_error(m));
    MYSQL_RES *res = mysql_store_result(m);
    if (!res)
        fail(std::string("bare store: ") + mysql_error(m));
    std::printf("%llu\n", static_cast<unsigned long long>(mysql_num_rows(res)));
    mysql_free_result(res);
    mysql_close(m);
    return 0;
}

struct Started {
    pid_t pid = 0;
    int out = -1; // the child's standard output
};

Started start(const std::vector<std::string> &argv, const std::vector<std::string> &env, const char *folder)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (folder)
        posix_spawn_file_actions_addchdir_np(&actions, folder);
    std::vector<char *> a, e;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    for (char **v = environ; *v; ++v)
        e.push_back(*v);
    for (const std::string &s : env)
        e.push_back(const_cast<char *>(s.c_str()));
    e.push_back(nullptr);
    Started started;
    if (posix_spawn(&started.pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        fail("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    started.out = pipeFds[0];
    return started;
}

// A line of the child's output; empty at its end.
std::string readLine(int fd)
{
    std::string line;
    char c;
    while (true) {
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}

// Processor time the process has used, in ms.
double cpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        fail("no /proc stat");
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < all.size()) {
        const size_t space = all.find(' ', at);
        fields.push_back(all.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Statements the server runs for this account, other than on this connection.
long runningStatements(MYSQL *m)
{
    const std::string sql = "select count(*) from information_schema.processlist"
                            " where user = substring_index(current_user(), '@', 1)"
                            " and command <> 'Sleep' and id <> connection_id()";
    if (mysql_real_query(m, sql.c_str(), sql.size()))
        fail(std::string("processlist: ") + mysql_error(m));
    MYSQL_RES *res = mysql_store_result(m);
    const long n = std::atol(mysql_fetch_row(res)[0]);
    mysql_free_result(res);
    return n;
}

struct ProgramRound {
    double idle = 0;     // ms from start to "idle"
    double cpuAfter = 0; // ms of processor time in the 300 ms after it
    long statements = 0; // statements running for the account when it said idle
    long rows = 0;
};

ProgramRound programRound(const std::string &program, const std::string &work, MYSQL *watcher)
{
    ProgramRound r;
    const Clock::time_point t0 = Clock::now();
    Started p = start({program}, {"QT_QPA_PLATFORM=offscreen", "VORLINA_REPORT_IDLE=1"}, work.c_str());
    const std::string line = readLine(p.out);
    r.idle = msSince(t0);
    if (line.rfind("idle ", 0) != 0)
        fail("the program ended or said no \"idle\" (" + line + ")");
    r.rows = std::atol(line.c_str() + 5);
    r.statements = runningStatements(watcher);
    const double cpu = cpuMs(p.pid);
    usleep(300000);
    r.cpuAfter = cpuMs(p.pid) - cpu;
    kill(p.pid, SIGTERM);
    int status = 0;
    waitpid(p.pid, &status, 0);
    close(p.out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the program did not end cleanly on SIGTERM");
    return r;
}

double bareRound(const std::string &self, const Server &s, long &rows)
{
    const Clock::time_point t0 = Clock::now();
    Started p = start({self, "--bare", s.host, s.port, s.user, s.password, s.database}, {}, nullptr);
    const std::string line = readLine(p.out);
    int status = 0;
    waitpid(p.pid, &status, 0);
    const double elapsed = msSince(t0);
    close(p.out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the bare client failed");
    rows = std::atol(line.c_str());
    return elapsed;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--bare") == 0)
        return bareClient({argv[2], argv[3], argv[4], argv[5], argv[6]});
    if (argc < 7) {
        std::fprintf(stderr, "usage: startup_bench PROGRAM HOST PORT USER PASSWORD DATABASE [ROUNDS]\n");
        return 2;
    }
    char programPath[PATH_MAX];
    if (!realpath(argv[1], programPath)) // it starts in another working folder
        fail(std::string("no program ") + argv[1]);
    const std::string program = programPath;
    const Server s{argv[2], argv[3], argv[4], argv[5], argv[6]};
    const int rounds = argc > 7 ? std::atoi(argv[7]) : 7;

    // The settings file one folder above the working folder, as at the plant.
    char folderTemplate[] = "/tmp/vorlina-startup-XXXXXX";
    if (!mkdtemp(folderTemplate))
        fail("mkdtemp");
    const std::string folder = folderTemplate, work = folder + "/vorlina";
    if (mkdir(work.c_str(), 0700) != 0)
        fail("mkdir");
    {
        std::ofstream ini(folder + "/loravo05.ini");
        ini << "[LogON]\r\nIP=" << s.host << "\r\nUser=" << s.user << "\r\nPassword=" << s.password
            << "\r\nSQLport=" << s.port << "\r\nDatabase=" << s.database << "\r\nCisloPC=BE\r\n";
    }

    MYSQL *watcher = connectTo(s);
    const std::string self = "/proc/self/exe";
    char selfPath[4096];
    const ssize_t n = readlink(self.c_str(), selfPath, sizeof selfPath - 1);
    if (n <= 0)
        fail("readlink");
    selfPath[n] = 0;

    // One start of each to warm the server's buffers and the page cache.
    long bareRows = 0;
    bareRound(selfPath, s, bareRows);
    programRound(program, work, watcher);

    std::vector<double> program_ms, bare_ms, ratios, cpuAfter;
    long busy = 0, rows = 0;
    for (int i = 0; i < rounds; ++i) {
        double b = 0;
        ProgramRound r;
        // The order alternates, so that neither always follows the other.
        if (i % 2 == 0) {
            b = bareRound(selfPath, s, bareRows);
            r = programRound(program, work, watcher);
        } else {
            r = programRound(program, work, watcher);
            b = bareRound(selfPath, s, bareRows);
        }
        if (r.rows != bareRows)
            fail("the program listed " + std::to_string(r.rows) + " rows, the bare client " +
                 std::to_string(bareRows));
        program_ms.push_back(r.idle);
        bare_ms.push_back(b);
        ratios.push_back(r.idle / b);
        cpuAfter.push_back(r.cpuAfter);
        busy += r.statements;
        rows = r.rows;
    }
    mysql_close(watcher);

    std::printf("deliveries: %ld, rounds: %d (medians; each a process started from outside)\n", rows, rounds);
    std::printf("program, start to whole list and idle: %8.1f ms (%.1f-%.1f)\n", median(program_ms),
                *std::min_element(program_ms.begin(), program_ms.end()),
                *std::max_element(program_ms.begin(), program_ms.end()));
    std::printf("bare client, start to mysql_store_result done: %8.1f ms (%.1f-%.1f)\n", median(bare_ms),
                *std::min_element(bare_ms.begin(), bare_ms.end()),
                *std::max_element(bare_ms.begin(), bare_ms.end()));
    std::printf("program / bare:                         %8.2f (median of the rounds' ratios)\n",
                median(ratios));
    std::printf("statements running when it said idle:   %8ld (all rounds)\n", busy);
    std::printf("processor time in the 300 ms after:     %8.1f ms (median)\n", median(cpuAfter));
    std::error_code removed;
    std::filesystem::remove_all(folder, removed);
    return removed ? 1 : 0;
}
