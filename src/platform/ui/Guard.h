#pragma once

#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/sys/Dialogs.h"

#include <QApplication>
#include <QSignalBlocker>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace vorlina {

// The message of an error as the default error report shows it.
inline QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const data::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// What runs before each action of the user, that is before a handler that no
// other handler is running: the program reopens a lost connection there. It may
// throw; the action then runs all the same and meets the closed connection.
inline std::function<void()> &beforeEachAction()
{
    static std::function<void()> hook;
    return hook;
}

namespace detail {
inline int &guardDepth()
{
    static int depth = 0;
    return depth;
}
} // namespace detail

// Runs a handler; an error ends it at the failing step and is shown by the
// default error report. What the handler did before stays done.
template <typename F> bool runGuarded(F &&handler)
{
    int &depth = detail::guardDepth();
    if (depth == 0 && beforeEachAction()) {
        ++depth; // handlers it sets off are part of it, not new actions
        try {
            beforeEachAction()();
        } catch (...) {
            // Reported by the action itself, if it needs the server.
        }
        --depth;
    }
    ++depth;
    struct Leave {
        int &depth;
        ~Leave() { --depth; }
    } leave{depth};
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const data::DbError &e) {
        showErrorReport(e.connectionLost()
                            ? e.message() + QStringLiteral("\nAkce nebyla provedena; další akce se k serveru "
                                                           "připojí znovu.")
                            : e.message());
    } catch (const std::exception &e) {
        showErrorReport(errorText(e));
    } catch (...) {
        showErrorReport(QStringLiteral("Neznámá chyba."));
    }
    return false;
}

// Wraps a handler for connecting to a signal; the signal's arguments are passed
// on when the handler takes them.
template <typename F> auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

// A cursor shape for the whole application for the length of a scope.
class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};

// A dataset's linked controls disabled for the length of a scope.
class ControlsDisabled {
public:
    explicit ControlsDisabled(data::Query &query) : m_query(query) { m_query.disableControls(); }
    ~ControlsDisabled() { m_query.enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    data::Query &m_query;
};

} // namespace vorlina
