/*
 * Turns an error number and text into an exception with a message for the user, led by a Czech
 * sentence where the connection was lost or could not be made. The number is kept unchanged, so
 * connectionLost() can still be asked later.
 */
#include "platform/data/DbError.h"

namespace vorlina::data {

DbError::DbError(unsigned code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
{
}

DbError DbError::fromClient(unsigned code, const QString &message)
{
    // Built with the bare text first because the test reads the stored number: 2013 gains the
    // leading sentence, 1062 keeps its text alone.
    DbError error(code, message);
    if (error.connectionLost())
        error = DbError(code, QStringLiteral("Spojení s databázovým serverem bylo přerušeno.\n") + message);
    return error;
}

DbError DbError::cannotConnect(unsigned code, const QString &message, const QString &server, unsigned port)
{
    return DbError(code,
                   QStringLiteral("Nelze se připojit k databázovému serveru %1:%2.\n").arg(server).arg(port) +
                       message);
}

bool DbError::connectionLost() const
{
    // CR_CONNECTION_ERROR, CR_CONN_HOST_ERROR, CR_SERVER_GONE_ERROR, CR_SERVER_LOST,
    // CR_SERVER_LOST_EXTENDED, ER_CONNECTION_KILLED
    switch (m_code) {
    case 2002:
    case 2003:
    case 2006:
    case 2013:
    case 2055:
    case 1927:
        return true;
    default:
        return false;
    }
}

} // namespace vorlina::data
