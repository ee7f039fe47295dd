#pragma once

#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/data/Transaction.h"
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

// What runs before each action of the user that works on the database (and
// before nothing else: not before moving in a grid, painting or a timer): the
// program opens a lost connection again there and runs its list again when it
// needs to. It throws when it cannot; the action then does not run.
inline std::function<void()> &beforeDatabaseAction()
{
    static std::function<void()> hook;
    return hook;
}

// Ends an action quietly: the clerk has been told why already.
struct ActionEnded : std::exception {
    const char *what() const noexcept override { return "action ended"; }
};

// Runs a handler; an error ends it at the failing step and is shown by the
// default error report. What the handler did before stays done.
template <typename F> bool runGuarded(F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const ActionEnded &) {
    } catch (const data::CommitUncertain &e) {
        // The write may have been done: its message says how to find out.
        showErrorReport(e.message() + QStringLiteral("\nDalší akce se k serveru připojí znovu."));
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

// Runs an action of the user that works on the database: the connection is
// made good first (beforeDatabaseAction), then the handler runs, guarded.
template <typename F> bool runAction(F &&handler)
{
    return runGuarded([&] {
        if (const std::function<void()> &hook = beforeDatabaseAction())
            hook();
        std::forward<F>(handler)();
    });
}

namespace detail {
template <typename F, typename... Args> void invokeWith(F &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<F &, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
} // namespace detail

// Wraps a handler for connecting to a signal; the signal's arguments are passed
// on when the handler takes them.
template <typename F> auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        runGuarded([&] { detail::invokeWith(handler, std::forward<decltype(args)>(args)...); });
    };
}

// The same for an action of the user that works on the database (runAction).
template <typename F> auto action(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        runAction([&] { detail::invokeWith(handler, std::forward<decltype(args)>(args)...); });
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
