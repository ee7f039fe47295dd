#pragma once

#include "platform/data/DbError.h"

#include <QElapsedTimer>

namespace vorlina::data {

class Connection;

// The connection was lost while the commit was on its way: the server may have
// written the transaction or not.
class CommitUncertain : public DbError {
public:
    using DbError::DbError;
};

// One transaction on a connection: started when made, rolled back when it goes
// away without commit(). Nothing else writes on the connection meanwhile.
class Transaction {
public:
    explicit Transaction(Connection &connection); // throws DbError
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DbError, or CommitUncertain; the transaction is over either way.
    void commit();
    // Ends it without writing; errors are not raised (a lost server has already
    // dropped the transaction).
    void rollback() noexcept;

    // The transaction lost to another connection's: a lock wait timeout (1205),
    // a deadlock or a cluster's certification conflict (1213). Another try may pass.
    static bool lostToAnother(const DbError &error);

private:
    void ended();

    Connection &m_connection;
    bool m_open = true;
    QElapsedTimer m_held;
};

} // namespace vorlina::data
