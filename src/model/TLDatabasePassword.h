#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FeValue.h"
#include "TLBlowfishContext.h"

class FeSqlite;

// The database password. The password itself is never stored: a database with a password holds
// its check value (the crib), the fixed text kPasswordCrib enciphered under the password, as the
// setting "PasswordCribName"; no such setting means no password. A password is right when
// enciphering the same text under it gives the stored bytes. The handheld companion makes and
// compares its crib the same way, byte for byte, so the text and the scheme are fixed.
//
// A crib is handed around as an optional: none when the database has no password.
//
// The operations on a database work on the default connection unless they take one, raise
// FeSqliteException when SQLite fails and the internal-inconsistency exception on misuse. Main
// thread (the connection's) only.
class TLDatabasePassword {
public:
    static constexpr size_t kCribLength = 40;
    // The setting that holds the crib: raw bytes, no archive.
    static constexpr const char kPasswordCribName[] = "PasswordCribName";
    // How long a look at another file's crib waits for a lock held elsewhere.
    static constexpr int kCribBusyTimeoutMilliseconds = 250;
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

    // What reading the crib of a database found. Unreadable is never the same as no password:
    // the file may well have one. The crib is wiped when the reading goes.
    struct StoredCrib {
        enum class State { NoPassword, Crib, Unreadable };

        StoredCrib() = default;
        ~StoredCrib();
        StoredCrib(const StoredCrib&) = default;
        StoredCrib(StoredCrib&&) = default;
        StoredCrib& operator=(const StoredCrib&) = default;
        StoredCrib& operator=(StoredCrib&&) = default;

        State state = State::NoPassword;
        // Set exactly when state is Crib.
        std::optional<fe::Data> crib;
        // When unreadable, SQLite's message (never a secret), for telling the user.
        std::string reason;
    };

    // The crib of the database file at `path`, read without opening it as the document: through a
    // connection of its own, read-only, that waits at most `busyTimeoutMilliseconds` for a lock
    // held elsewhere. The default database is neither used nor swapped, and no file is made.
    //   no password: nothing at the path; a database without that setting, or without a
    //     settings table at all (files older than version 18 may lack it);
    //   unreadable: not a database, locked past the time-out, an I/O or permission failure.
    static StoredCrib passwordCrib(const std::string& path, int busyTimeoutMilliseconds = kCribBusyTimeoutMilliseconds);
    // The same answers from a connection already open (the merge's copy of the handheld's file).
    static StoredCrib passwordCrib(const std::shared_ptr<FeSqlite>& database);

    // Whether the default database carries a crib.
    static bool hasPassword();
    // The password checked against the default database's crib: verifiedContext's answer.
    static std::optional<TLBlowfishContextPtr> checkPassword(std::string_view password);

    // Sets (non-empty), changes or removes (empty) the default database's password and answers
    // the new context (none for the empty password). `verifiedOldContext` is the context of the
    // current password as checkPassword just gave it (none when the database has none); anything
    // else is refused with the internal-inconsistency exception, since the stored logins are
    // deciphered with it.
    //
    // One SQL transaction, so no transaction may be open: the crib is written (or its row removed)
    // and every account's login, soft-deleted accounts included, is re-enciphered from the old
    // context to the new one (reencipherLogins). All of it lands or none: on a failure the file
    // keeps the old crib and logins, the records in memory are brought back in line with it, and
    // the failure is raised; the caller keeps its old context.
    static TLBlowfishContextPtr setPassword(std::string_view password, const TLBlowfishContextPtr& verifiedOldContext);

    // What the document's setBlowfishContext(context, updateAccounts) does to the stored logins
    // when asked to update them: every account that holds a login, soft-deleted ones included, has
    // it read with `from` and stored again with `to`, and is saved. Accounts without a login are
    // skipped. With no database password (`to` none) the logins keep their customer ids and pads
    // and lose their bank passwords. One unit of work: nested in the caller's transaction when one
    // is open, and left entirely unwritten (file and records) when any save fails.
    static void reencipherLogins(const TLBlowfishContextPtr& from, const TLBlowfishContextPtr& to);
};
