#pragma once

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QString>

namespace vorlina {

// What the windows share: made before any window and handed to each. The main
// window opens the connection and runs the list while it is created; a test
// opens just what the window under test needs.
struct Session {
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    data::Connection FDConnection1;       // the one connection
    data::Query FDQuery1{&FDConnection1}; // the list of deliveries; its current row is the selected delivery
    QString cisloPC;                      // the workstation code
};

} // namespace vorlina
