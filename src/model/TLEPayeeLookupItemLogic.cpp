/*
 * Finds or makes the item for a bank's payee text and lets its user name, when filled in, replace
 * that text.
 */
#include "TLEPayeeLookupItem.h"

TLEPayeeLookupItem::DownloadedPayee TLEPayeeLookupItem::nameDownloadedPayee(const std::string& bankText, bool isCheck)
{
    if (isCheck) return {bankText, std::nullopt};
    TLEPayeeLookupItem* item = findFirstByName(bankText);
    if (item == nullptr) {
        item = create();
        item->setName(bankText);
        item->save();
    }
    // value_or returns a new string, which this reference keeps alive until the function returns.
    const std::string& userName = item->userName().value_or(std::string());
    return {userName.empty() ? bankText : userName, item->uid()};
}
