#pragma once

#include <QString>
#include <stdexcept>

namespace vorlina::data {

// A failed statement or connection: the server's (or client library's) error
// number and message. Number 0 marks errors of this layer itself.
class DbError : public std::runtime_error {
public:
    DbError(unsigned code, const QString &message);
    unsigned code() const { return m_code; }
    QString message() const { return m_message; }
    // 2006 "server has gone away", 2013 "lost connection" and their kin.
    bool connectionLost() const;

private:
    unsigned m_code;
    QString m_message;
};

} // namespace vorlina::data
