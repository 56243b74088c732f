#pragma once

#include <optional>
#include <string>
#include <vector>

// What the password windows ask of the application: the checks of a user's database and of the
// open one, the change of the open database's password, the end of the password window, and the
// users the window offers. The application delegate implements all of it; the open document
// implements the three that concern the open database (TLDesktopDocument::hasPassword,
// checkPassword(password, updateContext), setPassword), which the application hands on.
//
// Passwords are UTF-8 and are secrets: implementations never log or keep them, and callers wipe
// their own copies (TLCleanse). Main thread only.
class TWPasswordApplication {
public:
    virtual ~TWPasswordApplication() = default;

    // Whether the password opens the user's database: with no password set there, exactly the
    // empty one.
    virtual bool checkPassword(const std::string& user, const std::string& password) = 0;
    // A second text would otherwise convert to bool and pick the open-database check.
    bool checkPassword(const std::string& user, const char* password) = delete;
    // Whether the open database has a password.
    virtual bool hasPassword() = 0;
    // Whether the password opens the open database; on a match, when asked, its context becomes
    // the document's.
    virtual bool checkPassword(const std::string& password, bool updateContext) = 0;
    // Sets, changes or (empty) removes the open database's password; the stored logins are
    // re-enciphered from the context the last successful check verified.
    virtual void setPassword(const std::string& password) = 0;
    // The password window's end: the accepted password, or none when it was cancelled.
    virtual void finishOpeningWithPassword(const std::optional<std::string>& password) = 0;
    // The users' names, sorted ignoring case.
    virtual std::vector<std::string> palmUsers() = 0;
};
