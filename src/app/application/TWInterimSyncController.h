#pragma once

#include <memory>

#include "BWServerSettings.h"
#include "FeNotificationCenter.h"
#include "TWSyncControllerInterface.h"

class BWServer;
class TWSyncApplication;

// The application's sync controller until the full one (progress, merge, backups) takes its
// place: it starts the Wi-Fi sync server, so a handheld finds the desktop from the first launch,
// keeps the Blowfish context handed to it, and shows Set Password once the first-run wizard
// completes. It takes no device's file: without a delegate the server answers every exchange as
// failed, so no database is touched.
//
// Owns its server (stopped when the controller goes); the application is not owned. Main thread.
class TWInterimSyncController : public TWSyncControllerInterface {
public:
    explicit TWInterimSyncController(TWSyncApplication* application, BWServerSettings settings);
    ~TWInterimSyncController() override;

    // Starts the server once; a server that cannot start raises (fe::Exception), and a later call
    // tries again.
    void startServer() override;
    void setBlowfishContext(TLBlowfishContextPtr context) override { m_blowfishContext = std::move(context); }
    TLBlowfishContextPtr blowfishContext() const override { return m_blowfishContext; }

    BWServer* server() const { return m_server.get(); }

private:
    TWSyncApplication* m_application;
    BWServerSettings m_settings;
    std::unique_ptr<BWServer> m_server;
    TLBlowfishContextPtr m_blowfishContext;
    fe::ObserverToken m_completionObserver;
};
