#pragma once

#include <QString>
#include <stdexcept>

namespace vorlina::data {

// A failed statement or connection: the server's (or client library's) error
// number and message. Number 0 marks errors of this layer itself.
class DbError : public std::runtime_error {
public:
    DbError(unsigned code, const QString &message);
    // An error the client library reports: one that means the connection is
    // lost leads with a Czech sentence saying so, the library's text on the
    // next line.
    static DbError fromClient(unsigned code, const QString &message);
    // A failed connect, leading with a Czech sentence that names the server.
    static DbError cannotConnect(unsigned code, const QString &message, const QString &server, unsigned port);
    unsigned code() const { return m_code; }
    QString message() const { return m_message; }
    // 2006 "server has gone away", 2013 "lost connection" and their kin.
    bool connectionLost() const;

private:
    unsigned m_code;
    QString m_message;
};

} // namespace vorlina::data
