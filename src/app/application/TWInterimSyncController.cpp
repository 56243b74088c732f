/*
 * Starts one Wi-Fi sync server on request, stops it on destruction, and has the application unhide
 * its Set Password item when the wizard's completion notification arrives.
 */
#include "TWInterimSyncController.h"

#include "BWAvahiPublisher.h"
#include "BWServer.h"
#include "TLStartupSyncWizardController.h"
#include "TWSyncApplication.h"

TWInterimSyncController::TWInterimSyncController(TWSyncApplication* application, BWServerSettings settings)
    : m_application(application), m_settings(std::move(settings))
{
    m_completionObserver = fe::NotificationCenter::defaultCenter().addObserver(
        TLStartupSyncWizardController::kSyncWizardCompletion, nullptr, [this](const fe::Notification&) {
            if (m_application) m_application->unhideSetPasswordMenuItem();
        });
}

TWInterimSyncController::~TWInterimSyncController()
{
    if (m_server) m_server->stop();
}

void TWInterimSyncController::startServer()
{
    if (m_server) return;
    // A local holds the server until start returns, so an exception leaves m_server null.
    auto server = std::make_unique<BWServer>(m_settings, std::make_unique<BWAvahiPublisher>());
    server->start();
    m_server = std::move(server);
}
