// Many reception stations writing crate lists at once: each station a process
// with its own connection, calling CrateListWriter as the crate window does
// (its own delivery, 10-20 crates from a shared pool, "Zapsat", a clerk who
// answers the questions), beside the same statements in the same transaction
// through the bare client library. Processes, not threads: the data layer's
// cp1250 decoder and its queries belong to one thread.
//
//   stations_load USER PASSWORD DATABASE SECONDS OUTFILE TOPOLOGY...
//
// TOPOLOGY is NAME=PORT[:STATSPORT...]: the stations connect to PORT; the
// server's lock waits are summed over the STATSPORTs (default PORT), e.g. the
// nodes behind a proxy. The table goes to standard output, the figures for the
// chart to OUTFILE.

#include "crates/CrateListWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/sys/TextFile.h"

#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mysql.h>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vorlina;

namespace {

// Crate numbers run from 1 to this value. nextWork draws from that range and reset fills sklpalety
// with the same one, so both follow when it changes. A smaller pool makes lists of different
// stations share more crates, which means more questions and lock waits.
constexpr int poolSize = 2000;
// VORLINA_LOAD_STATIONS (e.g. "1" or "4,16") runs only those counts: for profiling one.
std::vector<int> stationCounts()
{
    // The value is split at commas, so "4,16" gives {4, 16}. Unset or empty gives the default four
    // counts. std::stoi throws on a part that does not start with a number. main calls this once
    // for the runs and again for the chart, and both calls must give the same counts, because they
    // are part of the key of its results.
    const char *only = std::getenv("VORLINA_LOAD_STATIONS");
    if (!only || !*only)
        return {1, 4, 16, 64};
    std::vector<int> counts;
    std::stringstream list(only);
    for (std::string n; std::getline(list, n, ',');)
        counts.push_back(std::stoi(n));
    return counts;
}

// Ours and Bare run for every topology. OursSyncWait is Ours with one session setting more, and
// main adds it only where a topology names more than one stats port.
enum class Variant { Ours, Bare, OursSyncWait };

const char *variantName(Variant v)
{
    switch (v) {
    case Variant::Ours:
        return "CrateListWriter";
    case Variant::Bare:
        return "bare C client";
    case Variant::OursSyncWait:
        return "CrateListWriter, wsrep_sync_wait=1";
    }
    return "";
}

struct Server {
    std::string user, password, database;
    unsigned port = 0;
};

// Also called inside the forked stations: there it ends just that process with status 1, which
// runOnce sees through waitpid and turns into the end of the whole benchmark.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "stations_load: %s\n", what.c_str());
    std::exit(1);
}

// The steady clock has no fixed zero, so only differences mean anything, but it does not jump when
// the system time is set. Deadlines and durations are both taken from it.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the bare client: prepared statements, every value bound ----

struct Bare {
    // Owned by this object from constructor to destructor. Copying is deleted because two owners
    // would close the same handle twice.
    MYSQL *h = nullptr;
    explicit Bare(const Server &s)
    {
        h = mysql_init(nullptr);
        // TCP is requested explicitly so that the port decides which server answers, never a local
        // socket.
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(h, MYSQL_OPT_PROTOCOL, &protocol);
        mysql_options(h, MYSQL_SET_CHARSET_NAME, "cp1250");
        if (!mysql_real_connect(h, "127.0.0.1", s.user.c_str(), s.password.c_str(), s.database.c_str(),
                                s.port, nullptr, CLIENT_FOUND_ROWS))
            fail(std::string("cannot connect to 127.0.0.1:") + std::to_string(s.port) + ": " +
                 mysql_error(h));
    }
    ~Bare() { mysql_close(h); }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    // Thrown by value with its own copy of the text, so it stays valid after the statement or
    // connection it came from is closed.
    struct Error {
        unsigned code;
        std::string text;
    };
    // Reads the error from the statement when one is given, otherwise from the connection. The
    // code and text are copied before mysql_stmt_close, since the library's text belongs to the
    // statement. A caller must not touch st afterwards.
    [[noreturn]] void raise(MYSQL_STMT *st = nullptr)
    {
        Error e{st ? mysql_stmt_errno(st) : mysql_errno(h), st ? mysql_stmt_error(st) : mysql_error(h)};
        if (st)
            mysql_stmt_close(st);
        throw e;
    }
    // For statements without parameters or rows, here the deletes and the transaction control.
    // Nothing fetches a result, so a select sent this way would leave the connection out of step
    // for the next command.
    void query(const char *sql)
    {
        if (mysql_query(h, sql))
            raise();
    }

    using Row = std::map<std::string, std::optional<std::string>>;
    // Runs sql with the values bound as text (NULL for none); the rows by column name.
    std::vector<Row> run(const std::string &sql, const std::vector<std::optional<std::string>> &values)
    {
        MYSQL_STMT *st = mysql_stmt_init(h);
        if (mysql_stmt_prepare(st, sql.data(), sql.size()))
            raise(st);
        // The three vectors get their full size before the loop because each MYSQL_BIND keeps
        // pointers into lengths and nulls; growing them later would leave those pointers dangling.
        // The bound buffers point straight into the caller's values, which therefore have to live
        // until the execute is done.
        std::vector<MYSQL_BIND> in(values.size());
        std::vector<unsigned long> lengths(values.size());
        std::vector<my_bool> nulls(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            in[i] = MYSQL_BIND{};
            nulls[i] = !values[i];
            lengths[i] = values[i] ? values[i]->size() : 0;
            in[i].buffer_type = MYSQL_TYPE_STRING;
            in[i].buffer = values[i] ? const_cast<char *>(values[i]->data()) : nullptr;
            in[i].buffer_length = lengths[i];
            in[i].length = &lengths[i];
            in[i].is_null = &nulls[i];
        }
        // Binding is skipped for a statement without values, as in reset and lockWaits, where
        // there is no array to pass.
        if ((!in.empty() && mysql_stmt_bind_param(st, in.data())) || mysql_stmt_execute(st))
            raise(st);
        std::vector<Row> rows;
        MYSQL_RES *meta = mysql_stmt_result_metadata(st);
        // There is metadata only for a statement that yields rows. An insert or update skips this
        // block and returns an empty vector.
        if (meta) {
            const unsigned columns = mysql_num_fields(meta);
            MYSQL_FIELD *fields = mysql_fetch_fields(meta);
            std::vector<MYSQL_BIND> out(columns);
            std::vector<std::vector<char>> buffers(columns, std::vector<char>(512));
            std::vector<unsigned long> outLengths(columns);
            std::vector<my_bool> outNulls(columns);
            for (unsigned c = 0; c < columns; ++c) {
                out[c] = MYSQL_BIND{};
                out[c].buffer_type = MYSQL_TYPE_STRING;
                out[c].buffer = buffers[c].data();
                out[c].buffer_length = buffers[c].size();
                out[c].length = &outLengths[c];
                out[c].is_null = &outNulls[c];
            }
            // Storing the result moves all rows to the client, so the connection is free for the
            // next statement. On failure the metadata is released here first, because raise closes
            // the statement and throws past the release below.
            if (mysql_stmt_bind_result(st, out.data()) || mysql_stmt_store_result(st)) {
                mysql_free_result(meta);
                raise(st);
            }
            while (mysql_stmt_fetch(st) == 0) {
                Row row;
                for (unsigned c = 0; c < columns; ++c)
                    row[fields[c].name] = outNulls[c]
                                              ? std::nullopt
                                              : std::optional<std::string>(std::string(
                                                    buffers[c].data(), std::min<size_t>(outLengths[c], 512)));
                rows.push_back(std::move(row));
            }
            // Not earlier: the column names used as keys in the loop above live inside this
            // metadata.
            mysql_free_result(meta);
        }
        mysql_stmt_close(st);
        return rows;
    }
    // Integers travel as bound text like every other value, so run needs one kind of parameter
    // only. {17, 40} becomes "17" and "40".
    std::vector<Row> runInts(const std::string &sql, const std::vector<int> &values)
    {
        std::vector<std::optional<std::string>> texts;
        for (const int v : values)
            texts.emplace_back(std::to_string(v));
        return run(sql, texts);
    }
};

// ---- one station ----

struct Figures {
    // Questions count crates, not dialogs: one refused write that asks about three crates adds 3.
    // Conflicts are error 1213 (deadlock, also what a Galera node reports for a write that lost
    // against another node's) and lockTimeouts are error 1205.
    long lists = 0, questions = 0, conflicts = 0, lockTimeouts = 0, errors = 0;
    // One entry a list, with every retry and every answered question inside it. The next vector
    // has one entry an attempt, so it grows faster as soon as a list needs a second try.
    std::vector<double> writes; // ms from "Zapsat" to committed
    std::vector<double> holds;  // ms each transaction held its locks: from its start to its end
};

struct Work {
    int id;
    std::vector<int> crates; // in ascending order
};

// The station's next delivery and the crates its clerk types: the same in every
// run of every variant (each run starts from an empty table).
Work nextWork(std::mt19937 &random, int station, int round)
{
    // Never 0: the auto-increment key would take that as "give me the next".
    Work work{1 + station * 100000 + round, {}};
    // The set drops a number drawn twice without growing, so the loop runs until the crates are
    // distinct. It also yields them in ascending order, which Work promises.
    std::set<int> crates;
    // The remainder is 0 to 10, which gives 10 to 20 crates. The loop ends only because the pool
    // is far larger than that.
    const size_t count = 10 + random() % 11;
    while (crates.size() < count)
        crates.insert(1 + int(random() % poolSize));
    work.crates.assign(crates.begin(), crates.end());
    return work;
}

// The three parameters are id, poradi and the lot. Both writers use this text and pass the
// delivery's id for the first two and "L" plus the id for the lot, so the rows they start from are
// equal.
const char *insertDelivery =
    "insert into pp_bedny (id, poradi, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, NAZEVPODNI, "
    "bedny) values (?, ?, '2026-09-01', ?, 'Psenice', 'Bohemia', 'C1', 'Psenice Bohemia C1', 'Agro Trebic', "
    "'')";

// Called by a station once it is connected; returns when the run starts, with
// the time it ends.
using Barrier = std::function<double()>;

// The statement file of a station, which the crate window writes as "a.txt".
std::string statementFile(const std::string &scratch, int station)
{
    return scratch + "/a" + std::to_string(station) + ".txt";
}

// Connects and prepares everything first, then waits at the barrier, so connecting is not
// measured. For each list the clock starts after the delivery is inserted and the crates are read,
// and stops when write returns no more questions.
void oursStation(const Server &server, Variant variant, int station, const std::string &scratch,
                 const Barrier &barrier, Figures &f)
{
    data::Connection connection;
    connection.params().server = QStringLiteral("127.0.0.1");
    connection.params().port = server.port;
    connection.params().user = QString::fromStdString(server.user);
    connection.params().password = QString::fromStdString(server.password);
    connection.params().database = QString::fromStdString(server.database);
    connection.open();
    // Makes this session's reads wait until the node has applied what the cluster committed before
    // them, so a station sees the crates another node has just marked. It is set before the
    // barrier and stays for the whole run.
    if (variant == Variant::OursSyncWait) {
        data::Query set(&connection);
        set.sql() << QStringLiteral("set session wsrep_sync_wait = 1");
        set.execSql();
    }
    CrateListWriter writer(connection, QStringLiteral("ST%1").arg(station));
    writer.setStatementFile(QString::fromStdString(statementFile(scratch, station)));
    // The seeds depend on the station alone and are the same in bareStation, so both writers get
    // the same deliveries. The clerk has a generator of his own: the number of questions varies
    // from run to run, and sharing one would shift the crates of every later list.
    std::mt19937 random(unsigned(station * 7919 + 1));
    std::mt19937 clerk(unsigned(station * 104729 + 1));
    const double until = barrier();
    // The time is checked between lists only. A list begun just before the end is still finished
    // and counted, which is why runOnce divides by the time that really passed.
    for (int round = 0; nowMs() < until; ++round) {
        const Work work = nextWork(random, station, round);
        data::Query insert(&connection);
        insert.sql() << QString::fromLatin1(insertDelivery);
        insert.setParam(0, work.id);
        insert.setParam(1, work.id);
        insert.setParam(2, QStringLiteral("L%1").arg(work.id));
        insert.execSql();
        const std::optional<DeliveryCrates> delivery = writer.open(work.id);
        if (!delivery)
            fail("a delivery just inserted is not there");
        // The window reads each crate as the clerk types it; the clerk takes it as it is.
        AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
        QList<int> list;
        for (const int cislo : work.crates) {
            list << cislo;
            accepted.insert(cislo, CrateStock(connection).row(cislo));
        }
        const double start = nowMs();
        // Each pass is one press of the button. An empty answer ends the loop; after questions or
        // a lock error the list is written again, with the clerk's answers applied or unchanged.
        for (;;) {
            try {
                // The guard runs when write returns and also when it throws, so the transactions
                // that were refused or lost a conflict are in the hold times too.
                const auto hold = qScopeGuard([&] { f.holds.push_back(connection.lastTransactionMs()); });
                const QList<CrateListWriter::Question> questions = writer.write(*delivery, list, accepted);
                if (questions.isEmpty())
                    break;
                f.questions += questions.size();
                // A yes stores the row the question was about, so the next attempt asks again only
                // if the crate has changed once more. A no takes the crate out of both the list
                // and the accepted rows.
                for (const CrateListWriter::Question &q : questions)
                    if (clerk() % 2 == 0) {
                        accepted.insert(q.cislo, q.now); // "Přepsat?" yes
                    } else {
                        list.removeAll(q.cislo);
                        accepted.remove(q.cislo);
                    }
            } catch (const data::DbError &e) {
                // "Jiná stanice právě zapisovala tatáž data": the clerk presses "Zapsat" again.
                if (e.code() == 1213)
                    ++f.conflicts;
                else if (e.code() == 1205)
                    ++f.lockTimeouts;
                else
                    fail("write failed: " + e.message().toStdString());
            }
        }
        f.writes.push_back(nowMs() - start);
        ++f.lists;
    }
}

// Whether the crate counts as occupied: the balance is neither NULL nor zero and the type is not
// "0". A NULL type counts as occupied. The pool rows from reset have balance 0 and are free; the
// marking statement sets balance 1 and type 'P', so a marked crate is not. The keys are
// case-sensitive and at() throws on an unknown one.
bool holds(const Bare::Row &row)
{
    const auto &balance = row.at("zustatek");
    const auto &type = row.at("typzbozi");
    return balance && std::strtod(balance->c_str(), nullptr) != 0 && type.value_or("") != "0";
}

// The statements CrateListWriter sends, in its order and with its round trips:
// the row a question was asked about is the one read under the lock, the list
// is written twice when it stays as it was, the marking's moment is read back,
// and a failed COMMIT is not followed by a ROLLBACK.
void bareStation(const Server &server, int station, const std::string &scratch, const Barrier &barrier,
                 Figures &f)
{
    Bare db(server);
    const QString file = QString::fromStdString(statementFile(scratch, station));
    std::mt19937 random(unsigned(station * 7919 + 1));
    std::mt19937 clerk(unsigned(station * 104729 + 1));
    const std::string cpc = std::string("ST").append(std::to_string(station));
    const double until = barrier();
    for (int round = 0; nowMs() < until; ++round) {
        const Work work = nextWork(random, station, round);
        const std::string lot = std::string("L").append(std::to_string(work.id));
        db.run(insertDelivery, {std::to_string(work.id), std::to_string(work.id), lot});
        const auto opened = db.runInts("select bedny, PARTIECELA from pp_bedny where id = ?", {work.id});
        if (opened.empty())
            fail("a delivery just inserted is not there");
        const std::string stored = opened.front().at("bedny").value_or("");
        // What the clerk saw for each crate when typing it; nullopt means the crate had no row
        // then. It is read without locks, so another station may change the crate before the
        // transaction starts. That gap is where the questions come from.
        std::map<int, std::optional<Bare::Row>> accepted;
        std::vector<int> list = work.crates;
        for (const int cislo : list) {
            auto rows = db.runInts("select * from sklpalety where cislo = ?", {cislo});
            accepted[cislo] = rows.empty() ? std::nullopt : std::optional<Bare::Row>(rows.front());
        }
        const double start = nowMs();
        for (;;) {
            // The marking statement's text, as the crate window writes it before the transaction.
            if (!list.empty())
                writeTextFile(file, CrateListWriter::markStatement(qsizetype(list.size())));
            // Stays 0 until the transaction has started, which tells the handler below whether
            // there is a hold time to record. A failed start leaves no entry.
            double begun = 0;
            bool committing = false;
            const auto ended = [&] { f.holds.push_back(nowMs() - begun); };
            try {
                db.query("start transaction");
                begun = nowMs();
                // The delivery row is locked before any crate, and the values for the marking are
                // taken from this locked read, not from the one made when it was opened.
                const auto locked = db.runInts("select * from pp_bedny where id = ? for update", {work.id});
                std::map<int, Bare::Row> questions; // the crates asked about, as read under the lock
                int firstWithRow = 0;
                if (!list.empty()) {
                    std::string marks;
                    for (size_t i = 0; i < list.size(); ++i)
                        marks += i ? ",?" : "?";
                    // Reading in crate order makes stations with common crates ask for the locks
                    // in the same sequence, so one tends to wait for the other instead of both
                    // ending in a deadlock. It also makes firstWithRow the lowest number that has
                    // a row.
                    for (const Bare::Row &now : db.runInts("select * from sklpalety where cislo in (" +
                                                               marks + ") order by cislo for update",
                                                           list)) {
                        const int cislo = std::stoi(now.at("cislo").value_or("0"));
                        if (firstWithRow == 0)
                            firstWithRow = cislo;
                        const auto seen = accepted.find(cislo);
                        // Asks only about an occupied crate whose locked row differs in any column
                        // from the accepted one. If crate 17 was typed while free and another
                        // station has marked it since, it is asked about. If it was already
                        // occupied when typed and has not changed, it passes without a question.
                        if (holds(now) && (seen == accepted.end() || !seen->second || *seen->second != now))
                            questions.emplace(cislo, now);
                    }
                }
                if (!questions.empty()) {
                    // The locks are given up before the clerk answers, so nobody waits for his
                    // decision. The next pass has to read the rows again, since they may change in
                    // between.
                    db.query("rollback");
                    ended();
                    f.questions += long(questions.size());
                    for (const auto &[cislo, now] : questions)
                        if (clerk() % 2 == 0) {
                            accepted[cislo] = now;
                        } else {
                            list.erase(std::find(list.begin(), list.end(), cislo));
                            accepted.erase(cislo);
                        }
                    continue;
                }
                std::string bedny;
                for (const int cislo : list)
                    bedny.append(bedny.empty() ? "" : ",").append(std::to_string(cislo));
                // An update to the value already stored does not change the row. Writing the list
                // with a trailing space first makes both this update and the next one real
                // changes.
                if (bedny == stored)
                    db.run("update pp_bedny set bedny = ? where id = ?",
                           {bedny + " ", std::to_string(work.id)});
                db.run("update pp_bedny set bedny = ? where id = ?", {bedny, std::to_string(work.id)});
                if (!list.empty()) {
                    const Bare::Row &d = locked.front();
                    // The order has to match the question marks of the update below: seven values
                    // for the set part, with DATUM going into DATUMBAL and the station's name into
                    // CPC, then one for each crate in the list.
                    std::vector<std::optional<std::string>> values{d.at("PARTIECELA"),
                                                                   d.at("NAZ_DRU"),
                                                                   d.at("NAZ_ODRU"),
                                                                   d.at("STUPEN"),
                                                                   d.at("NAZEVOSIVA"),
                                                                   d.at("DATUM"),
                                                                   cpc};
                    std::string marks;
                    for (const int cislo : list) {
                        marks += marks.empty() ? "?" : ",?";
                        values.emplace_back(std::to_string(cislo));
                    }
                    db.run(
                        "update sklpalety set PARTIECELA = ?, LOMENI = 0, STREDISKO = '12', TYPZBOZI = 'P', "
                        "NAZ_DRU = ?, NAZ_ODRU = ?, STUPEN = ?, NAZEVOSIVA = ?, DATUMBAL = ?, PPOHYB = "
                        "NOW(), "
                        "ZBYTEK = 0, ZUSTATEK = 1, PUVZUSTA = 1, CPC = ? where cislo in (" +
                            marks + ")",
                        values);
                    // Needs a crate that was found under the lock; when none of the numbers had a
                    // row, there is no moment to read back.
                    if (firstWithRow != 0)
                        db.runInts("select PPOHYB from sklpalety where cislo = ?", {firstWithRow});
                }
                // Set before the commit is sent, so that the handler can tell a failed commit from
                // a failure in an earlier statement.
                committing = true;
                db.query("commit");
                ended();
                break;
            } catch (const Bare::Error &e) {
                // After a lock timeout the server by default undoes just the failed statement and
                // keeps the transaction with its locks, so the rollback is needed before the next
                // try. It is sent past query(), because a second failure must not throw out of
                // this handler.
                if (!committing)
                    mysql_query(db.h, "rollback");
                if (begun > 0)
                    ended();
                if (e.code == 1213)
                    ++f.conflicts;
                else if (e.code == 1205)
                    ++f.lockTimeouts;
                else
                    fail("bare write failed: " + e.text);
            }
        }
        f.writes.push_back(nowMs() - start);
        ++f.lists;
    }
}

// ---- the runs ----

struct Topology {
    std::string name;
    unsigned port = 0;
    std::vector<unsigned> statsPorts;
};

// The counter runs since the server started and belongs to one server, so each port is asked over
// its own short connection and the caller takes the difference of two calls. Behind a proxy the
// nodes have to be named one by one to be counted.
long lockWaits(const Server &server, const Topology &topology)
{
    long sum = 0;
    for (const unsigned port : topology.statsPorts) {
        Server at = server;
        at.port = port;
        Bare db(at);
        sum += std::stol(*db.run("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                                 "where VARIABLE_NAME = 'INNODB_ROW_LOCK_WAITS'",
                                 std::vector<std::optional<std::string>>{})
                              .front()
                              .begin()
                              ->second);
    }
    return sum;
}

// The pool of empty crates and no deliveries, as at the start of every run.
void reset(const Server &server)
{
    Bare db(server);
    db.query("delete from pp_bedny");
    db.query("delete from sklpalety");
    // seq_1_to_N is a table of MariaDB's sequence engine that yields the numbers 1 to N, so one
    // statement fills the pool: with poolSize 2000, crates 1 to 2000.
    db.run(
        "insert into sklpalety (cislo, ZUSTATEK, TYPZBOZI, PARTIECELA) select seq, 0, '', '' from seq_1_to_" +
            std::to_string(poolSize),
        std::vector<std::optional<std::string>>{});
}

struct Result {
    double perSecond = 0, p50 = 0, p95 = 0, p99 = 0, holdP50 = 0, holdP99 = 0;
    long lockWaits = 0, conflicts = 0, lockTimeouts = 0, questions = 0, lists = 0;
};

// Sorts the caller's vector in place and picks an existing value without interpolation: for 200
// values and p = 0.99 the index is 198, the second largest. The min keeps p = 1 inside the vector,
// and an empty vector gives 0.
double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Forks the stations, starts them together, waits for all of them and merges the figures they left
// in files. The processes share no memory, so the two pipes carry the start signal and the scratch
// directory carries the results.
Result runOnce(const Server &base, const Topology &topology, Variant variant, int stations, double seconds,
               const std::string &scratch)
{
    Server server = base;
    server.port = topology.port;
    // Comes before the first reading of the lock counter, so waits caused by emptying the tables
    // are not charged to the run. Both helpers close their connections on return, so no open
    // connection is inherited by the children.
    reset(server);
    const long waitsBefore = lockWaits(base, topology);

    int ready[2], go[2];
    if (pipe(ready) || pipe(go))
        fail("no pipe");
    std::vector<pid_t> children;
    for (int station = 0; station < stations; ++station) {
        const pid_t pid = fork();
        if (pid < 0)
            fail("cannot fork");
        if (pid == 0) {
            // A station outlives no benchmark that stopped.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers only a parent that dies after the prctl call. If it was gone
            // before that, the child already belongs to process 1 and leaves here.
            if (getppid() == 1)
                _exit(3);
            // Named by its variant, for a profile of the stations.
            prctl(PR_SET_NAME, variant == Variant::Bare ? "station-bare" : "station-ours");
            close(ready[0]);
            // Needed for the start: a read from this pipe ends only when every copy of the write
            // end is closed, and a station that kept its own would wait for itself.
            close(go[1]);
            Figures f;
            const std::string out = scratch + "/" + std::to_string(station);
            // Connected before the start, like a station that is open all day;
            // the parent closes the pipe once every station is there.
            const Barrier barrier = [&] {
                char byte = 0;
                // One byte reports this station as connected. The read then blocks and returns 0
                // at the moment the parent closes its end; anything else means the start went
                // wrong.
                if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 0)
                    _exit(3);
                return nowMs() + seconds * 1000;
            };
            if (variant == Variant::Bare)
                bareStation(server, station, scratch, barrier, f);
            else
                oursStation(server, variant, station, scratch, barrier, f);
            std::ofstream file(out);
            // The first line ends with the number of write times, because the write and hold times
            // follow as one plain sequence. With 40 writes the reader takes 40 numbers and treats
            // the rest as holds.
            file << f.lists << ' ' << f.questions << ' ' << f.conflicts << ' ' << f.lockTimeouts << ' '
                 << f.writes.size() << '\n';
            for (const double w : f.writes)
                file << w << '\n';
            for (const double h : f.holds)
                file << h << '\n';
            file.close();
            // Closing flushes, so a full disk shows up in the stream's state and becomes status 4.
            // _exit skips the exit handlers and the stdio buffers inherited from the parent, which
            // would otherwise run or be printed once more in each child.
            _exit(file ? 0 : 4);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    char byte;
    // A station sends its byte after connecting, so as many bytes as stations mean that all are
    // waiting at the barrier.
    for (int station = 0; station < stations; ++station)
        if (read(ready[0], &byte, 1) != 1)
            fail("a station ended before the start");
    const double start = nowMs();
    // Closing the last write end releases all the waiting stations at once. The clock is read just
    // before, so none of their work falls outside the measured time.
    close(go[1]);
    bool failed = false;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A station killed by a signal counts as failed, like one with a nonzero status. The loop
        // still waits for the others, so no child is left when the run is given up.
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    const double elapsed = (nowMs() - start) / 1000;
    close(ready[0]);
    if (failed)
        fail("a station failed");

    Result r;
    std::vector<double> writes, holds;
    for (int station = 0; station < stations; ++station) {
        std::ifstream file(scratch + "/" + std::to_string(station));
        long lists, questions, conflicts, timeouts;
        size_t written;
        file >> lists >> questions >> conflicts >> timeouts >> written;
        r.lists += lists;
        r.questions += questions;
        r.conflicts += conflicts;
        r.lockTimeouts += timeouts;
        double w;
        for (size_t i = 0; i < written && file >> w; ++i)
            writes.push_back(w);
        while (file >> w)
            holds.push_back(w);
    }
    // Divided by the measured time, not the requested seconds, because the last lists may end
    // after the deadline. 1200 lists in 10.4 seconds give about 115 a second.
    r.perSecond = double(r.lists) / elapsed;
    r.p50 = percentile(writes, 0.50);
    r.p95 = percentile(writes, 0.95);
    r.p99 = percentile(writes, 0.99);
    r.holdP50 = percentile(holds, 0.50);
    r.holdP99 = percentile(holds, 0.99);
    r.lockWaits = lockWaits(base, topology) - waitsBefore;
    return r;
}

// Odd, so that the middle element of the sorted runs is a true median.
constexpr int runsPerCell = 3;

// The median of a cell's runs for each figure, and the spread of the two that
// matter most: (max - min) / median of lists a second and of p99.
struct Cell {
    Result median;
    double perSecondSpread = 0, p99Spread = 0;
};

// Expects at least one run. Each figure gets its own median, so the numbers in one row of the
// table may come from different runs.
Cell summarise(std::vector<Result> runs)
{
    const auto middle = [&](auto field) {
        std::vector<double> v;
        for (const Result &r : runs)
            v.push_back(double(r.*field));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // For 90, 100 and 120 lists a second the median is 100 and the spread (120 - 90) / 100 = 0.3,
    // printed as 30%. A median of 0 gives 0 instead of a division by zero.
    const auto spread = [&](auto field) {
        double low = runs.front().*field, high = low;
        for (const Result &r : runs) {
            low = std::min(low, r.*field);
            high = std::max(high, r.*field);
        }
        const double m = middle(field);
        return m > 0 ? (high - low) / m : 0;
    };
    Cell c;
    c.median.perSecond = middle(&Result::perSecond);
    c.median.p50 = middle(&Result::p50);
    c.median.p95 = middle(&Result::p95);
    c.median.p99 = middle(&Result::p99);
    c.median.holdP50 = middle(&Result::holdP50);
    c.median.holdP99 = middle(&Result::holdP99);
    c.median.lockWaits = long(middle(&Result::lockWaits));
    c.median.conflicts = long(middle(&Result::conflicts));
    c.median.lockTimeouts = long(middle(&Result::lockTimeouts));
    c.median.questions = long(middle(&Result::questions));
    c.median.lists = long(middle(&Result::lists));
    c.perSecondSpread = spread(&Result::perSecond);
    c.p99Spread = spread(&Result::p99);
    return c;
}

// Above 1 is better for lists a second, below 1 is better for the times. With nothing to divide
// by, the format is just "-" and printf ignores the extra argument.
std::string ratio(double ours, double bare)
{
    char text[32];
    std::snprintf(text, sizeof text, bare > 0 ? "%.2f×" : "-", ours / bare);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Line buffering shows each row as soon as its cell is done, even when the output goes to a
    // file or pipe, and leaves no half-written text for the forked stations to inherit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 7) {
        std::fprintf(
            stderr,
            "usage: stations_load USER PASSWORD DATABASE SECONDS OUTFILE NAME=PORT[:STATSPORT...]...\n");
        return 2;
    }
    const Server base{argv[1], argv[2], argv[3], 0};
    const double seconds = std::atof(argv[4]);
    const std::string outFile = argv[5];
    std::vector<Topology> topologies;
    for (int i = 6; i < argc; ++i) {
        std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            fail("bad topology " + arg);
        Topology t{arg.substr(0, eq), 0, {}};
        std::stringstream ports(arg.substr(eq + 1));
        std::string port;
        // The first number is the port the stations use, the others are asked for lock waits.
        // "proxy=4000:4001:4002" connects to 4000 and sums 4001 and 4002; "single=3306" has none
        // after the first and falls back to 3306 itself.
        while (std::getline(ports, port, ':')) {
            if (t.port)
                t.statsPorts.push_back(unsigned(std::stoul(port)));
            else
                t.port = unsigned(std::stoul(port));
        }
        if (t.statsPorts.empty())
            t.statsPorts.push_back(t.port);
        topologies.push_back(t);
    }
    // Holds one file of figures and one statement file for each station. Runs follow one another
    // and each overwrites the figures of the one before, so afterwards only the last run's are
    // there.
    const std::string scratch = outFile + ".d";
    if (std::system(("mkdir -p '" + scratch + "'").c_str()) != 0)
        fail("cannot make " + scratch);

    std::printf("%d seconds a run, %d runs a cell (the variants' order alternating), medians, spread = "
                "(max - min) / median; %d crates in the pool; each list 10-20 crates; ratio: ours / bare\n",
                int(seconds), runsPerCell, poolSize);
    std::printf("%-8s %3s  %-34s %9s %6s %7s %9s %7s %9s %7s %9s %6s %7s %6s %6s %6s %9s %9s %9s\n",
                "topology", "N", "writer", "lists/s", "spread", "ratio", "p50 ms", "ratio", "p95 ms", "ratio",
                "p99 ms", "spread", "ratio", "locks", "1213", "1205", "questions", "hold p50", "hold p99");
    std::ofstream chart(outFile);
    chart << "# N";
    for (const Topology &t : topologies)
        chart << ' ' << t.name << "_ours_per_s " << t.name << "_bare_per_s " << t.name << "_ours_p99 "
              << t.name << "_bare_p99";
    chart << '\n';
    // Kept by topology index and station count until the end, because the runs go topology by
    // topology while the chart wants one line for each station count across all topologies.
    std::map<std::pair<size_t, int>, std::pair<Result, Result>> results;
    int cellIndex = 0;
    for (size_t t = 0; t < topologies.size(); ++t) {
        const bool cluster = topologies[t].statsPorts.size() > 1;
        for (const int n : stationCounts()) {
            std::map<Variant, std::vector<Result>> runs;
            for (int i = 0; i < runsPerCell; ++i) {
                // Neither variant always goes first.
                std::vector<Variant> order{Variant::Bare, Variant::Ours};
                // With three runs, cell 0 starts with Bare, Ours, Bare and cell 1 with Ours, Bare,
                // Ours. The odd run out thus changes sides from cell to cell.
                if ((cellIndex + i) % 2)
                    std::swap(order[0], order[1]);
                if (cluster)
                    order.push_back(Variant::OursSyncWait);
                for (const Variant v : order)
                    runs[v].push_back(runOnce(base, topologies[t], v, n, seconds, scratch));
            }
            ++cellIndex;
            const Cell bare = summarise(runs[Variant::Bare]);
            for (const Variant v : {Variant::Bare, Variant::Ours, Variant::OursSyncWait}) {
                // Outside a cluster the sync-wait variant was not run. Indexing the map would
                // create an empty vector for it, and summarise reads the first element.
                if (!runs.count(v))
                    continue;
                const Cell c = summarise(runs[v]);
                const Result &r = c.median;
                if (v == Variant::Ours)
                    results[{t, n}] = {r, bare.median};
                const bool compare = v != Variant::Bare;
                const Result &b = bare.median;
                std::printf(
                    "%-8s %3d  %-34s %9.1f %5.0f%% %7s %9.2f %7s %9.2f %7s %9.2f %5.0f%% %7s %6ld %6ld "
                    "%6ld %9ld %9.2f %9.2f\n",
                    topologies[t].name.c_str(), n, variantName(v), r.perSecond, c.perSecondSpread * 100,
                    compare ? ratio(r.perSecond, b.perSecond).c_str() : "", r.p50,
                    compare ? ratio(r.p50, b.p50).c_str() : "", r.p95,
                    compare ? ratio(r.p95, b.p95).c_str() : "", r.p99, c.p99Spread * 100,
                    compare ? ratio(r.p99, b.p99).c_str() : "", r.lockWaits, r.conflicts, r.lockTimeouts,
                    r.questions, r.holdP50, r.holdP99);
            }
        }
    }
    // Each line is the station count, then four numbers for each topology, in the order of the
    // header written above: lists a second of ours and bare, then p99 of ours and bare.
    for (const int n : stationCounts()) {
        chart << n;
        for (size_t t = 0; t < topologies.size(); ++t) {
            const auto &[ours, bare] = results[{t, n}];
            chart << ' ' << ours.perSecond << ' ' << bare.perSecond << ' ' << ours.p99 << ' ' << bare.p99;
        }
        chart << '\n';
    }
    return 0;
}
