#pragma once

#include "common/DeliveryRow.h"

#include <QString>
#include <functional>

namespace vorlina::test {

class TestDatabase;

// The message of what run throws (a DbError's message, else what()), or the
// empty text when it does not throw.
QString failure(const std::function<void()> &run);

// Delivery id as the main list shows it and hands it to its writer.
ShownRow shownDelivery(TestDatabase &db, int id);

} // namespace vorlina::test
