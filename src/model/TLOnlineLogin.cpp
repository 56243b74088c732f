/*
 * Packs a bank login into a fixed-size record and unpacks it again, enciphering it when a context
 * is given. Encoding fills a zeroed record field by field; decoding trims the input, deciphers it
 * and rebuilds the login with its stored pad. Buffers that hold plain records are wrapped in
 * WipedData, and the object wipes its own texts and pad on destruction. The pad is drawn once for
 * a new login and then travels with copies and stored records.
 */
#include "TLOnlineLogin.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "FeException.h"
#include "TLCleanse.h"

namespace {

constexpr size_t kLoginOffset = 0;
constexpr size_t kPasswordOffset = TLOnlineLogin::kTextFieldLength;
constexpr size_t kPadOffset = 2 * TLOnlineLogin::kTextFieldLength;
constexpr size_t kEncipheredLength = 80;
// The enciphered length must be the record rounded up to whole cipher blocks: 73 bytes leave 7 to
// fill in 80, less than one 8-byte block.
static_assert(kEncipheredLength % TLBlowfishContext::kBlockLength == 0 &&
              kEncipheredLength - TLOnlineLogin::kRecordLength < TLBlowfishContext::kBlockLength);

// Wipes a buffer that held a plain record when it goes out of scope, however it is left.
class WipedData {
public:
    explicit WipedData(fe::Data data) : m_data(std::move(data)) {}
    ~WipedData() { TLCleanse(m_data); }
    WipedData(const WipedData&) = delete;
    WipedData& operator=(const WipedData&) = delete;
    fe::Data& data() { return m_data; }

private:
    fe::Data m_data;
};

void writeText(uint8_t* field, const std::string& text)
{
    // The field must be zeroed beforehand. At most 32 of its 33 bytes are written, so a zero byte
    // always ends the text.
    std::memcpy(field, text.data(), std::min(text.size(), TLOnlineLogin::kMaxTextLength));
}

std::string_view readText(const uint8_t* field)
{
    const char* text = reinterpret_cast<const char*>(field);
    return std::string_view(text, strnlen(text, TLOnlineLogin::kMaxTextLength));
}

bool sameSecret(const std::string& a, const std::string& b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same length from both; its
    // running time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

TLOnlineLogin::CipherPad randomPad()
{
    TLOnlineLogin::CipherPad pad;
    // RAND_bytes reports success as 1; anything else throws, so no login is made with an unfilled
    // pad.
    if (RAND_bytes(pad.data(), static_cast<int>(pad.size())) != 1)
        throw fe::Exception("OpenSSL Exception", "The random number generator failed");
    return pad;
}

}  // namespace

TLOnlineLogin::TLOnlineLogin(std::string_view login, std::string_view password)
    : TLOnlineLogin(login, password, randomPad())
{
}

TLOnlineLogin::TLOnlineLogin(std::string_view login, std::string_view password, const CipherPad& pad)
    : m_login(login), m_password(password), m_cipherPad(pad)
{
}

TLOnlineLogin::~TLOnlineLogin()
{
    TLCleanse(m_login);
    TLCleanse(m_password);
    TLCleanse(m_cipherPad.data(), m_cipherPad.size());
}

TLOnlineLogin::TLOnlineLogin(const TLOnlineLogin& other) = default;

TLOnlineLogin& TLOnlineLogin::operator=(const TLOnlineLogin& other)
{
    // Self-assignment must be skipped: setLogin wipes the old text before reading the new one,
    // which would here be the same string.
    if (this != &other) {
        setLogin(other.m_login);
        setPassword(other.m_password);
        m_cipherPad = other.m_cipherPad;
    }
    return *this;
}

void TLOnlineLogin::setLogin(std::string_view login)
{
    // Wiped first: assigning in place would leave the tail of a longer old text, and a
    // reallocation would free it unwiped.
    TLCleanse(m_login);
    m_login.assign(login);
}

void TLOnlineLogin::setPassword(std::string_view password)
{
    TLCleanse(m_password);
    m_password.assign(password);
}

std::optional<TLOnlineLogin> TLOnlineLogin::fromData(const fe::Data& data, const TLBlowfishContextPtr& context)
{
    if (data.size() < kRecordLength) return std::nullopt;
    // Only the blocks that hold the record are read, so that an oversized stored value cannot
    // reach the cipher's length limit.
    const size_t used = std::min(data.size(), kEncipheredLength);
    WipedData head(fe::Data(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(used)));
    // Without a context the bytes are copied into a second buffer, and each wrapper wipes its own.
    WipedData record(context ? context->decrypt(head.data()) : head.data());
    const uint8_t* bytes = record.data().data();
    CipherPad pad;
    std::copy_n(bytes + kPadOffset, kPadLength, pad.begin());
    TLOnlineLogin login(readText(bytes + kLoginOffset), readText(bytes + kPasswordOffset), pad);
    TLCleanse(pad.data(), pad.size());
    return login;
}

fe::Data TLOnlineLogin::encodeToData(const TLBlowfishContextPtr& context) const
{
    WipedData record(fe::Data(kRecordLength, 0));
    uint8_t* bytes = record.data().data();
    writeText(bytes + kLoginOffset, m_login);
    // Without a database password the bank password is not kept at all.
    if (context) writeText(bytes + kPasswordOffset, m_password);
    std::copy(m_cipherPad.begin(), m_cipherPad.end(), bytes + kPadOffset);
    if (context) return context->encrypt(record.data());
    // This returns a copy, since the wrapper wipes its own buffer on leaving.
    return record.data();
}

bool TLOnlineLogin::operator==(const TLOnlineLogin& other) const
{
    return sameSecret(m_login, other.m_login) && sameSecret(m_password, other.m_password) &&
           CRYPTO_memcmp(m_cipherPad.data(), other.m_cipherPad.data(), kPadLength) == 0;
}
