#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FeValue.h"
#include "TLBlowfishContext.h"

// A bank login (customer id and password) as an account stores it, in a 73-byte record:
//
//   offset  size  field
//        0    33  customer id: up to 32 bytes of its UTF-8 text, the rest zero
//       33    33  password: up to 32 bytes of its UTF-8 text, the rest zero
//       66     7  pad: random bytes, so that equal logins do not encipher alike
//
// A longer text is cut at 32 bytes, even inside a character. With the database's Blowfish
// context the record is stored enciphered (zero-padded to 80 bytes); a database without a
// password stores it plain and without the password, so that only the customer id is kept. The
// handheld companion reads the same record.
//
// Both texts are secrets: they are wiped when replaced or dropped and never logged. A plain
// value; copies are wiped on their own.
class TLOnlineLogin {
public:
    static constexpr size_t kTextFieldLength = 33;
    static constexpr size_t kMaxTextLength = kTextFieldLength - 1;
    static constexpr size_t kPadLength = 7;
    static constexpr size_t kRecordLength = 2 * kTextFieldLength + kPadLength;
    using CipherPad = std::array<uint8_t, kPadLength>;

    // A new login with a fresh random pad.
    TLOnlineLogin(std::string_view login, std::string_view password);
    ~TLOnlineLogin();
    TLOnlineLogin(const TLOnlineLogin& other);
    TLOnlineLogin& operator=(const TLOnlineLogin& other);

    // The login in a stored record: deciphered with the context when there is one, else taken
    // as it stands (password field included). Each text is read up to its first zero byte, at
    // most 32 bytes; anything after the record (73 bytes, 80 enciphered) is ignored. None when
    // the data is shorter than a record.
    static std::optional<TLOnlineLogin> fromData(const fe::Data& data, const TLBlowfishContextPtr& context);

    // The record to store: enciphered with the context (80 bytes), or with none plain (73 bytes)
    // and with its password field zero.
    fe::Data encodeToData(const TLBlowfishContextPtr& context) const;

    // The texts as given; the record keeps only their first 32 bytes each.
    const std::string& login() const { return m_login; }
    const std::string& password() const { return m_password; }
    const CipherPad& cipherPad() const { return m_cipherPad; }
    void setLogin(std::string_view login);
    void setPassword(std::string_view password);

    // Customer id, password and every pad byte equal.
    bool operator==(const TLOnlineLogin& other) const;

private:
    TLOnlineLogin(std::string_view login, std::string_view password, const CipherPad& pad);

    std::string m_login;
    std::string m_password;
    CipherPad m_cipherPad;
};
