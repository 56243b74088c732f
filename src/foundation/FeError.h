#pragma once

#include <string>

namespace fe {

// The domain of errors that carry no meaning beyond their code (a failed schema migration answers
// code -1 in it). Shown to the user only through the application's own alert texts.
inline constexpr const char kCocoaErrorDomain[] = "NSCocoaErrorDomain";
// The domain of validation errors (code 2: an invalid value; the message is shown as it stands).
inline constexpr const char kValidationErrorDomain[] = "com.quenvik.errors";

// A failure reported to the caller rather than raised: a domain, a code within it and a message
// for the user (empty when the error carries none). A plain value; any thread.
struct Error {
    std::string domain;
    int code = 0;
    std::string message;

    bool operator==(const Error&) const = default;
};

}  // namespace fe
