/*
 * Turns anything thrown by an action into a log line and a modal alert. run catches and passes the
 * exception to report, which words it through alertFor; the posting functions put the same run
 * around queued tasks.
 */
#include "TWExceptionGuard.h"

#include "FeException.h"
#include "FeLog.h"
#include "TWStrings.h"

bool TWExceptionGuard::run(const std::function<void()>& action) noexcept
{
    try {
        action();
        return true;
    } catch (...) {
        report(std::current_exception());
        return false;
    }
}

// Rethrows the failure to sort it by type, so it must not be null. Only fe::Exception fills the
// informative text.
TWAlert TWExceptionGuard::alertFor(std::exception_ptr failure)
{
    TWAlert alert;
    alert.style = TWAlert::Style::Critical;
    alert.buttons = {TWStrings::tr("OK")};
    try {
        std::rethrow_exception(failure);
    } catch (const fe::Exception& e) {
        alert.messageText = QString::fromStdString(e.reason());
        alert.informativeText = QString::fromStdString(e.name());
    } catch (const std::exception& e) {
        alert.messageText = QString::fromUtf8(e.what());
    } catch (...) {
        alert.messageText = TWStrings::tr("An unknown error occurred.");
    }
    return alert;
}

void TWExceptionGuard::report(std::exception_ptr failure) noexcept
{
    try {
        TWAlert alert = alertFor(failure);
        // Logged before the alert opens, so the reason is kept even if showing it fails.
        fe::logError("action failed: " + alert.messageText.toStdString());
        TWInteraction::current().runModalAlert(alert);
    } catch (...) {
        // Showing the failure failed too; the log is all that is left, and nothing may escape.
        fe::logError("action failed, and its alert could not be shown");
    }
}

void TWExceptionGuard::post(fe::MainQueue::Task task)
{
    // The guard covers the task when it runs, not the act of posting it.
    fe::MainQueue::post([task = std::move(task)] { run(task); });
}

fe::MainQueue::DelayedTask TWExceptionGuard::postAfter(double seconds, fe::MainQueue::Task task)
{
    return fe::MainQueue::postAfter(seconds, [task = std::move(task)] { run(task); });
}
