#pragma once

#include <string>

class TLDesktopDocument;

// What the synchronisation side (the first-run wizard, the sync controller) asks of the
// application delegate. Main thread only.
class TWSyncApplication {
public:
    virtual ~TWSyncApplication() = default;

    // Opens the user's database anew after a synchronisation (the users list may have changed).
    // When asked, a database with a password goes through the password window in switching mode;
    // otherwise it opens at once.
    virtual void reOpenDocumentFor(const std::string& user, bool shouldAskForPass) = 0;
    // Shows the Set Password menu item, hidden until the first-run wizard completes.
    virtual void unhideSetPasswordMenuItem() = 0;
    // Closes the open document (its windows, its database and its lock), if any, so that a
    // synchronisation can work on the files; closing it this way never ends the application.
    virtual void forgetDocument() = 0;
    // The open document, or nullptr.
    virtual TLDesktopDocument* docController() const = 0;
};
