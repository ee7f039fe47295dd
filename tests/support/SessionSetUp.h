#pragma once

#include "common/Session.h"
#include "platform/data/Connection.h"

namespace vorlina::test {

// The session as the main window has it when it opens one of its windows: the
// connection to p open, and the list of deliveries run by the main window's
// statement.
void openMainList(Session &session, const data::Connection::Params &p);

} // namespace vorlina::test
