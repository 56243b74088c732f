#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "FeMainQueue.h"
#include "TWInteraction.h"

// The edge where exceptions stop. One that reached Qt's event loop would end the process, so every
// action, queued perform and hook runs inside a guard: the failure is logged and shown as a modal
// alert (its reason as the message, its name as the informative text), and the caller goes on.
class TWExceptionGuard {
public:
    // Runs `action`; answers false when it threw (the failure has been shown).
    static bool run(const std::function<void()>& action) noexcept;
    // Shows the exception in flight or the one given.
    static void report(std::exception_ptr failure) noexcept;
    static TWAlert alertFor(std::exception_ptr failure);

    // A callable that runs `f` inside a guard; for connecting actions. Signal arguments that `f`
    // does not take are dropped, as a Qt connection would drop them.
    template <class F>
    static auto wrap(F f)
    {
        return [f = std::move(f)](auto&&... args) {
            run([&] {
                if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                    f(std::forward<decltype(args)>(args)...);
                else
                    f();
            });
        };
    }

    // fe::MainQueue's posts, with the task guarded.
    static void post(fe::MainQueue::Task task);
    static fe::MainQueue::DelayedTask postAfter(double seconds, fe::MainQueue::Task task);
};
