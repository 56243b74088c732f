#pragma once

#include <string>

#include "FeException.h"

// An SQLite failure: named "SQLite Exception", what() is SQLite's message for the failed call.
// code() is the primary result code (1..99), extendedCode() the engine's extended code.
class FeSqliteException : public fe::Exception {
public:
    static constexpr const char* kName = "SQLite Exception";

    FeSqliteException(const std::string& message, int code, int extendedCode);

    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }

private:
    int m_code;
    int m_extendedCode;
};
