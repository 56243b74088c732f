#pragma once

#include "TLBlowfishContext.h"

// What the application delegate asks of the sync controller: start the Wi-Fi sync server once at
// start-up, and keep the Blowfish context of the database password last set or confirmed, which
// a synchronisation needs to read the stored logins. The controller also observes
// "TLSyncWizardCompletion" and then asks the application to show Set Password
// (TWSyncApplication::unhideSetPasswordMenuItem). Main thread only.
class TWSyncControllerInterface {
public:
    virtual ~TWSyncControllerInterface() = default;

    virtual void startServer() = 0;
    // Null: no password.
    virtual void setBlowfishContext(TLBlowfishContextPtr context) = 0;
    virtual TLBlowfishContextPtr blowfishContext() const = 0;
};
