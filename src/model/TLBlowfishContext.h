#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "FeValue.h"

class TLBlowfishContext;
// Contexts are immutable and shared by the document, the sync controller and the online-banking
// workers; none (null) stands for a database without a password.
using TLBlowfishContextPtr = std::shared_ptr<const TLBlowfishContext>;

// A Blowfish key schedule (16 rounds, the standard tables) and the ECB enciphering that the
// database password's check value and the stored bank logins use. Every 8-byte block is taken as
// two big-endian 32-bit halves, bytes 0-3 the left one; plaintext is padded with zero bytes to a
// whole number of blocks. The handheld companion enciphers the same way, so none of this may
// change.
//
// Immutable once made, so one context may be used by several threads at once. The key schedule
// is wiped when the context dies.
class TLBlowfishContext {
public:
    // Buffers longer than this are refused: the stored formats count lengths in 16 bits.
    static constexpr size_t kMaxLength = 65535;
    static constexpr size_t kBlockLength = 8;

    // The context keyed with the password's UTF-8 bytes as they stand (no terminator, no Unicode
    // normalisation; letter case counts), or none for the empty password. Only the first 72
    // bytes of a longer key count.
    static TLBlowfishContextPtr create(std::string_view password);

    // Prefer create(); the password must not be empty.
    explicit TLBlowfishContext(std::string_view password);
    ~TLBlowfishContext();
    TLBlowfishContext(const TLBlowfishContext&) = delete;
    TLBlowfishContext& operator=(const TLBlowfishContext&) = delete;

    // pad(), then every block enciphered. At most kMaxLength bytes, else the
    // internal-inconsistency exception.
    fe::Data encrypt(const fe::Data& plain) const;
    // The same length back: every whole block deciphered; a trailing partial block, which no
    // encrypt() produces, comes out as zero bytes. Padding is not removed. At most kMaxLength
    // bytes, else the internal-inconsistency exception. The caller wipes the result when it is
    // a secret.
    fe::Data decrypt(const fe::Data& cipher) const;

    // The data itself when its length is a whole number of blocks, else a copy with zero bytes
    // appended up to the next one.
    static fe::Data pad(const fe::Data& data);

private:
    struct KeySchedule;
    std::unique_ptr<KeySchedule> m_schedule;
};
