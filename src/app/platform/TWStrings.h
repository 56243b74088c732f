#pragma once

#include <string>

#include <QString>

// The application's user-visible texts, keyed by their English text exactly as written (typos
// included), so a translation table matches the keys the code uses.
class TWStrings {
public:
    // The localized text for an English key.
    static QString tr(const char* english);
    static QString tr(const std::string& english) { return tr(english.c_str()); }
    // Installs Qt's translation system as the lookup behind the core's localized strings.
    static void install();
};
