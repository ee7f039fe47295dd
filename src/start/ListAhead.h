#pragma once

#include "platform/data/BackgroundFetch.h"
#include "platform/data/Connection.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vorlina {

// The list of deliveries as it opens, newest first unless sorted otherwise.
extern const QString defaultOrder;
inline constexpr int firstRowsAtOnce = 64;
QStringList listStatement(const QString &order);

// The program's connection as the shared settings give it: section LogON of
// "../loravo05.ini", one folder above the working one, with the defaults.
struct LogOn {
    data::Connection::Params params; // the port apart, as text
    QString port;
    QString cisloPC;
};
LogOn readLogOn();

// The server's port as the settings give it, as text; throws when it is none.
unsigned serverPort(const QString &text);

// Starts reading the list of deliveries as the main window's start will ask for
// it, on the connection settings it will read, before Qt's user interface and
// the windows are loaded: for the session's list (Query::adoptFetch). Null when
// the settings cannot give a connection.
std::unique_ptr<data::BackgroundFetch> startListAhead();

// The program starts in two steps: the executable sends the list's statement,
// then loads the windows' library, which holds the user interface and links Qt's
// user-interface libraries, and runs its entry while the server answers. The
// entry takes the list read ahead (null for none) and returns the exit code.
inline constexpr char windowsLibrary[] = "libvorlina-windows.so";
inline constexpr char windowsEntry[] = "vorlinaRunWindows";
using RunWindows = int (*)(int argc, char **argv, data::BackgroundFetch *listAhead);

} // namespace vorlina
