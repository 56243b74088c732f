/*
 * Carries SQLite's message and both result codes into the program's exception type.
 */
#include "FeSqliteException.h"

FeSqliteException::FeSqliteException(const std::string& message, int code, int extendedCode)
    : fe::Exception(kName, message), m_code(code), m_extendedCode(extendedCode)
{
}
