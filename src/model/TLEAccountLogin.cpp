/*
 * Stores the account's online login as encoded bytes and decodes it again with the context the
 * caller passes each time.
 */
#include "TLEAccount.h"

#include "TLOnlineLogin.h"

void TLEAccount::setLogin(const TLOnlineLogin& login, const TLBlowfishContextPtr& context)
{
    setOnlineLogin(login.encodeToData(context));
}

std::optional<TLOnlineLogin> TLEAccount::login(const TLBlowfishContextPtr& context) const
{
    if (!m_onlineLogin || m_onlineLogin->empty()) return std::nullopt;
    return TLOnlineLogin::fromData(*m_onlineLogin, context);
}
