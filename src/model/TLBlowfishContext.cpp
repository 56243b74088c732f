// The low-level Blowfish calls are deprecated in OpenSSL 3 but still built into libcrypto's
// default library; the EVP form would need the legacy provider loaded.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "TLBlowfishContext.h"

#include <openssl/blowfish.h>

#include <algorithm>

#include "FeException.h"
#include "TLCleanse.h"

namespace {

// Blowfish's P-array takes at most 18 32-bit words of key; later bytes never reach it.
constexpr size_t kMaxKeyLength = (BF_ROUNDS + 2) * 4;

}  // namespace

struct TLBlowfishContext::KeySchedule {
    BF_KEY key;
};

TLBlowfishContextPtr TLBlowfishContext::create(std::string_view password)
{
    if (password.empty()) return nullptr;
    return std::make_shared<const TLBlowfishContext>(password);
}

TLBlowfishContext::TLBlowfishContext(std::string_view password) : m_schedule(std::make_unique<KeySchedule>())
{
    FE_ASSERT(!password.empty(), "A Blowfish context needs a non-empty password");
    const size_t length = std::min(password.size(), kMaxKeyLength);
    BF_set_key(&m_schedule->key, static_cast<int>(length), reinterpret_cast<const unsigned char*>(password.data()));
}

TLBlowfishContext::~TLBlowfishContext() { TLCleanse(&m_schedule->key, sizeof m_schedule->key); }

fe::Data TLBlowfishContext::encrypt(const fe::Data& plain) const
{
    FE_ASSERT(plain.size() <= kMaxLength, "Cannot encipher %zu bytes; the limit is %zu", plain.size(), kMaxLength);
    // The plaintext is copied once, straight into the result, and enciphered in place there, so
    // that no other copy of it is left behind.
    fe::Data result = pad(plain);
    for (size_t offset = 0; offset < result.size(); offset += kBlockLength) {
        unsigned char* block = result.data() + offset;
        BF_ecb_encrypt(block, block, &m_schedule->key, BF_ENCRYPT);
    }
    return result;
}

fe::Data TLBlowfishContext::decrypt(const fe::Data& cipher) const
{
    FE_ASSERT(cipher.size() <= kMaxLength, "Cannot decipher %zu bytes; the limit is %zu", cipher.size(), kMaxLength);
    fe::Data result(cipher.size(), 0);
    const size_t whole = cipher.size() - cipher.size() % kBlockLength;
    for (size_t offset = 0; offset < whole; offset += kBlockLength)
        BF_ecb_encrypt(cipher.data() + offset, result.data() + offset, &m_schedule->key, BF_DECRYPT);
    return result;
}

fe::Data TLBlowfishContext::pad(const fe::Data& data)
{
    const size_t remainder = data.size() % kBlockLength;
    fe::Data result;
    result.reserve(data.size() + (remainder == 0 ? 0 : kBlockLength - remainder));
    result.assign(data.begin(), data.end());
    if (remainder != 0) result.resize(data.size() + kBlockLength - remainder, 0);
    return result;
}
