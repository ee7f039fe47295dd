#pragma once

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>

namespace vorlina::test {

// The throwaway server that the CTest fixture started (VORLINA_TEST_DB_DIR/port).
// Throws when it is not there: database tests never pass without a server.
data::Connection::Params testServer();

// A database of its own for one test suite: created from tests/fixtures/schema.sql
// (and any further fixture files), dropped when this goes away.
class TestDatabase {
public:
    explicit TestDatabase(const QString &label, const QStringList &fixtures = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    data::Connection::Params params() const;
    data::Connection &connection() { return *m_connection; } // open, cp1250

    // Loads an SQL file (UTF-8) with the mariadb client; path relative to tests/fixtures.
    void load(const QString &fixture);
    // Runs a statement with positional values; returns the affected rows.
    qint64 exec(const QString &sql, std::initializer_list<QVariant> values = {});
    // The first column of the first row (a null QVariant when there is no row).
    QVariant scalar(const QString &sql, std::initializer_list<QVariant> values = {});
    // All rows as text, columns joined by '|' (NULL shown as "<null>").
    QStringList rows(const QString &sql, std::initializer_list<QVariant> values = {});

    // Stops answering: kills this suite's connection on the server, so the
    // client sees a lost server on its next statement.
    void killConnection(data::Connection &connection);
    // Cuts the connection a query fetches its rows in the background on.
    void killFetch(const data::Query &query);

private:
    QString m_name;
    std::unique_ptr<data::Connection> m_connection;
};

QString fixturePath(const QString &name);

} // namespace vorlina::test
