#include "TLDatabasePassword.h"

#include <openssl/crypto.h>

#include "TLCleanse.h"

namespace {

constexpr char kPasswordCribText[] = "Tellomar database password: check value.";
static_assert(sizeof kPasswordCribText - 1 == TLDatabasePassword::kCribLength);
static_assert((sizeof kPasswordCribText - 1) % TLBlowfishContext::kBlockLength == 0);

// Both are secrets: the lengths are not, the bytes are compared in constant time.
bool sameCrib(const fe::Data& a, const fe::Data& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

const std::string_view TLDatabasePassword::kPasswordCrib(kPasswordCribText, kCribLength);

fe::Data TLDatabasePassword::cribForContext(const TLBlowfishContext& context)
{
    return context.encrypt(fe::Data(kPasswordCrib.begin(), kPasswordCrib.end()));
}

bool TLDatabasePassword::checkPasswordAgainstCrib(std::string_view password, const std::optional<fe::Data>& crib)
{
    return verifiedContext(password, crib).has_value();
}

std::optional<TLBlowfishContextPtr> TLDatabasePassword::verifiedContext(std::string_view password,
                                                                       const std::optional<fe::Data>& crib)
{
    if (!crib) {
        if (password.empty()) return TLBlowfishContextPtr();
        return std::nullopt;
    }
    TLBlowfishContextPtr context = TLBlowfishContext::create(password);
    if (!context || !contextMatchesCrib(context, crib)) return std::nullopt;
    return context;
}

bool TLDatabasePassword::contextMatchesCrib(const TLBlowfishContextPtr& context, const std::optional<fe::Data>& crib)
{
    if (!context || !crib) return !context && !crib;
    fe::Data made = cribForContext(*context);
    const bool matches = sameCrib(made, *crib);
    TLCleanse(made);
    return matches;
}
