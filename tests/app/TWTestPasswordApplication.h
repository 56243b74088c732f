/*
 * Stands in for the application in password window tests: it answers from plain public members
 * that a test fills in, and logs the calls so that their order can be compared as text.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWPasswordApplication.h"

// The application's password methods as the password windows see them, answered from a table of
// users' passwords ("" for none) and the open database's, with every call recorded.
class TWTestPasswordApplication : public TWPasswordApplication {
public:
    std::map<std::string, std::string> userPasswords;
    std::string openPassword;
    std::vector<std::string> calls;
    // Keeps a missing password (nullopt) apart from an empty one.
    std::vector<std::optional<std::string>> finished;

    bool checkPassword(const std::string& user, const std::string& password) override
    {
        calls.push_back("checkPassword(" + user + ")");
        auto it = userPasswords.find(user);
        // An unknown user is treated like one without a password, so only the empty text matches.
        return password == (it == userPasswords.end() ? std::string() : it->second);
    }
    bool hasPassword() override { return !openPassword.empty(); }
    bool checkPassword(const std::string& password, bool updateContext) override
    {
        // updateContext has no effect beyond appearing in the log as YES or NO.
        calls.push_back(std::string("checkPassword(open, ") + (updateContext ? "YES" : "NO") + ")");
        return password == openPassword;
    }
    void setPassword(const std::string& password) override
    {
        calls.push_back("setPassword(" + password + ")");
        openPassword = password;
    }
    void finishOpeningWithPassword(const std::optional<std::string>& password) override { finished.push_back(password); }
    std::vector<std::string> palmUsers() override
    {
        std::vector<std::string> names;
        // The map yields the names in sorted order, whatever order they were added in.
        for (const auto& [name, password] : userPasswords) names.push_back(name);
        return names;
    }
};
