#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "FeValue.h"
#include "TLBlowfishContext.h"

// The database password. The password itself is never stored: a database with a password holds
// its check value (the crib), the fixed text kPasswordCrib enciphered under the password, as the
// setting "PasswordCribName"; no such setting means no password. A password is right when
// enciphering the same text under it gives the stored bytes. The handheld companion makes and
// compares its crib the same way, byte for byte, so the text and the scheme are fixed.
//
// A crib is handed around as an optional: none when the database has no password.
class TLDatabasePassword {
public:
    static constexpr size_t kCribLength = 40;
    // The text every crib enciphers; five whole blocks, so enciphering adds no padding.
    static const std::string_view kPasswordCrib;

    // The crib that a database with this context's password holds.
    static fe::Data cribForContext(const TLBlowfishContext& context);

    // Whether the password opens a database with that crib:
    //   no crib: exactly when the password is empty;
    //   a crib and the empty password: never;
    //   otherwise: exactly when the password's crib equals it.
    static bool checkPasswordAgainstCrib(std::string_view password, const std::optional<fe::Data>& crib);

    // The same check, handing on what a match yields: none on a mismatch, else the password's
    // context (null for the empty password opening a database without one). A context comes
    // back only on a match, so that nothing is ever enciphered under a wrong key.
    static std::optional<TLBlowfishContextPtr> verifiedContext(std::string_view password,
                                                              const std::optional<fe::Data>& crib);

    // Whether the context belongs with the crib: no context with no crib, or a context whose
    // crib is that one.
    static bool contextMatchesCrib(const TLBlowfishContextPtr& context, const std::optional<fe::Data>& crib);
};
