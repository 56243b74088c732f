/*
 * Makes register transactions, gives an amount its sign, settles downloaded transactions against
 * their matches, and produces the texts, search answers and ordering a register shows. The type
 * drives much of this: its debit flag decides the sign, its check flag decides whether `specific`
 * or the type's name is shown and sorted by. Plain setters change the record in memory, and the
 * operations that end in save() write it together with its waiting twin work. Display and search
 * ask for the splits, which can load them on first use.
 */
#include "TLETransaction.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "FeException.h"
#include "FeLocalized.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeUnicode.h"
#include "FeWriteScope.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLETransactionType.h"
#include "TWDateRange.h"

namespace {

// The leading integer of a text as the platform reads a number from text: blanks, a sign, digits;
// 0 without digits; capped to the int range.
int leadingInt(const std::optional<std::string>& text)
{
    if (!text) return 0;
    errno = 0;
    // strtoll itself stops at LLONG_MAX or LLONG_MIN on overflow, so a text of thirty digits still
    // ends at INT_MAX in the test below. "12a" gives 12 and "abc" gives 0.
    const long long value = std::strtoll(text->c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The locale's short date, without time.
std::string shortDate(const std::optional<fe::Date>& date)
{
    if (!date) return {};
    // Flooring keeps moments before 1970 in their own second: -0.5 becomes -1, where a bare cast
    // would give 0 and could land on the next day.
    const time_t seconds = static_cast<time_t>(std::floor(date->sinceUnix()));
    std::tm fields{};
    localtime_r(&seconds, &fields);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%x", &fields);
    return std::string(text, length);
}

}  // namespace

// ---- Creation

TLETransaction* TLETransaction::createTransaction(TLEAccount* account)
{
    FE_ASSERT(account != nullptr, "account != nil");
    FeLinkValues links{{"account", account}};
    if (TLECurrency* currency = account->currency()) links["originalCurrency"] = currency;
    if (TLETransactionType* type = account->defaultTransactionType()) links["type"] = type;
    return create({{"date", fe::Date::now()}}, links);
}

TLETransaction* TLETransaction::createTransaction(TLEAccount* account, const fe::Dictionary& values, const FeLinkValues& links)
{
    FE_ASSERT(account != nullptr, "account != nil");
    fe::Dictionary own = values;
    // The values may not name an account under either key; the account argument decides, and it
    // also replaces an "account" entry in the links.
    own.erase("account");
    own.erase("accountId");
    FeLinkValues ownLinks = links;
    ownLinks["account"] = account;
    return create(own, ownLinks);
}

// ---- Queries

std::vector<TLETransaction*> TLETransaction::transactionsInDateRange(const TWDateRange& range)
{
    // Dates are stored as whole seconds: the SQL bounds take in every row the range can hold, and
    // the range itself decides.
    const std::string sql = fe::format("SELECT %s FROM transactions WHERE deleted = 0 AND date >= %.0f AND date <= %.0f "
                                       "ORDER BY identifier",
                                       entityTable().selectList().c_str(), std::floor(range.start().sinceReference()),
                                       std::ceil(range.end().sinceReference()));
    // With a range ending at 200.2 the SQL bound is 201, so a row dated 201 is fetched and then
    // turned away by isInRange.
    std::vector<TLETransaction*> out;
    for (TLETransaction* transaction : FeBase::findAll<TLETransaction>(sql))
        if (transaction->m_date && range.isInRange(*transaction->m_date)) out.push_back(transaction);
    return out;
}

// ---- Amounts and check numbers

bool TLETransaction::isDebitType() const
{
    TLETransactionType* t = type();
    return t && t->debitType();
}

bool TLETransaction::isCheckType() const
{
    TLETransactionType* t = type();
    return t && t->checkType();
}

// The stored amount carries no direction: 25 under a debit type gives -25, and without a type it
// stays 25.
double TLETransaction::realAmount() const { return isDebitType() ? -m_amount : m_amount; }

TLMoney TLETransaction::realAmountAsMoney() const
{
    TLEAccount* owner = account();
    return TLMoney::moneyWithAmount(realAmount(), owner ? owner->currency() : nullptr);
}

int TLETransaction::checkNumber() const
{
    FE_ASSERT(isCheckType(), "check number only valid for checking transactions");
    return leadingInt(m_specific);
}

void TLETransaction::setCheckNumber(int number)
{
    // The check number is derived from `specific`, so its own key has to be announced around the
    // change of the stored text.
    willChangeValueForKey("checkNumber");
    setSpecific(fe::format("%d", number));
    didChangeValueForKey("checkNumber");
}

void TLETransaction::forgetCheckNumber()
{
    willChangeValueForKey("checkNumber");
    setSpecific(std::string());
    didChangeValueForKey("checkNumber");
}

// ---- Status

void TLETransaction::setReconciled()
{
    setPendingReconcile(false);
    setStatus(2);
}

void TLETransaction::clearPendingReconcile()
{
    // Leaving early spares a write and keeps the status of a transaction that was not waiting to
    // be reconciled.
    if (!m_pendingReconcile) return;
    setReconciled();
    save();
}

void TLETransaction::setPendingReconcileAndSave(bool pending)
{
    setPendingReconcile(pending);
    save();
}

void TLETransaction::accept()
{
    setAccepted(2);
    save();
}

bool TLETransaction::finishAccept()
{
    if (m_accepted != 1) return false;
    if (!isLinkUid(m_matchUid)) {
        setAccepted(2);
        save();
        return true;
    }
    // The match is looked up before anything changes, so when it is gone this transaction keeps
    // accepted 1 and can be finished later.
    TLETransaction* match = findFirstByUid(*m_matchUid);
    if (!match) return false;

    // The match's save and the deletion of the download belong to one scope, released after both;
    // otherwise a failure between them could leave the same payment in the register twice.
    FeWriteScope scope(requireDefaultDatabase());
    // A split twin's amount and direction belong to the split that owns it.
    if (!match->splitTransfer()) {
        // The amount is set before the twin is updated, since updateTransferAmount converts the
        // match's current amount. The type is replaced when the directions differ, so a check
        // matched by a plain debit stays a check.
        match->setAmount(m_amount);
        if (match->isDebitType() != isDebitType()) match->setTypeAndAdjustTransfer(type());
        match->updateTransferAmount();
    }
    match->setStatus(m_status);
    match->setFitId(m_fitId);
    match->setDate(m_date);
    match->setAccepted(2);
    if (!match->memo() || match->memo()->empty()) match->setMemo(m_memo);
    match->save();
    deleteWithTransfer();
    scope.release();
    return true;
}

std::string TLETransaction::textForMatching(const TLMoneyFormatter& formatter) const
{
    return shortDate(m_date) + "  " + typeAsString() + "  " + m_payeeName.value_or(std::string()) + "  " +
           formatter.stringFromDecimal(fe::Decimal::fromDouble(realAmount()));
}

// ---- Display

std::string TLETransaction::typeAsString() const
{
    TLETransactionType* t = type();
    if (!t) return {};
    // The number is parsed and printed again, so a stored "0042" reads "42" here, while
    // typeNameOrCheckNumber returns "0042" unchanged. The check flag is tested first because
    // checkNumber raises for other types.
    if (t->checkType()) return fe::format("%d", checkNumber());
    return t->name().value_or(std::string());
}

std::string TLETransaction::typeNameOrCheckNumber() const
{
    TLETransactionType* t = type();
    if (!t) return {};
    if (t->checkType()) return m_specific.value_or(std::string());
    return t->name().value_or(std::string());
}

std::optional<std::string> TLETransaction::classNameForDisplay()
{
    if (hasSplits()) return std::nullopt;
    TLEClass* c = transactionClass();
    return c ? c->name() : std::nullopt;
}

std::optional<std::string> TLETransaction::categoryFullNameForDisplay()
{
    // The order of the tests matters: a deleted transaction that still has splits shows the split
    // text, not "DELETED".
    if (hasSplits()) return fe::localized("-SPLIT-");
    if (m_deleted) return std::string("DELETED");
    if (TLECategory* c = category()) return c->fullName();
    if (TLETransaction* twin = transferTransaction())
        if (TLEAccount* other = twin->account())
            if (TLECategory* c = other->category()) return c->fullName();
    return std::nullopt;
}

std::shared_ptr<const TLImage> TLETransaction::icon()
{
    // A single split still gets an icon, although the category text above already gives way to the
    // split text at one split.
    if (splits().size() > 1) return nullptr;
    // The other account's image wins over the category's icon; an account without an image falls
    // through to the category.
    if (TLETransaction* twin = transferTransaction())
        if (TLEAccount* other = twin->account())
            if (std::shared_ptr<const TLImage> image = other->image()) return image;
    TLECategory* c = category();
    return c ? c->icon() : nullptr;
}

// ---- Search and order

bool TLETransaction::containsText(const std::string& text)
{
    if (m_payeeName && fe::containsIgnoringCase(*m_payeeName, text)) return true;
    if (m_memo && fe::containsIgnoringCase(*m_memo, text)) return true;
    if (TLECategory* c = category(); c && c->containsText(text)) return true;
    if (TLEClass* c = transactionClass(); c && c->containsText(text)) return true;
    // Splits come last because reading them may need a query, which a hit in the payee, memo,
    // category or class avoids.
    for (TLESplit* split : splits())
        if (split->containsText(text)) return true;
    return false;
}

int TLETransaction::compareByDate(const TLETransaction& other) const { return compareByKey("date", other); }

// The reference points into the cached key, so it must not be kept across a change that drops the
// key.
const TLBalanceOrderKey& TLETransaction::balanceOrderKey() const
{
    // Sorting folds each text once, not at every comparison; didChangeKey drops the key.
    if (!m_balanceOrderKey) m_balanceOrderKey.emplace(m_date, typeNameOrCheckNumber(), m_uid);
    return *m_balanceOrderKey;
}

int TLETransaction::compareForBalanceOrder(const TLETransaction& other) const
{
    // Most pairs differ by date: the texts are folded only for transactions of one date.
    if (m_date != other.m_date) {
        // Undated transactions sort before dated ones; two undated ones count as equal here and go
        // on to the full key. This shortcut must agree with the key's own date order, or sorting
        // becomes inconsistent.
        if (!m_date) return -1;
        if (!other.m_date) return 1;
        return *m_date < *other.m_date ? -1 : 1;
    }
    return balanceOrderKey().compare(other.balanceOrderKey());
}

// A null account answers false, so a transaction without an account is not taken as belonging to
// "no account".
bool TLETransaction::isInAccount(const TLEAccount* account) const { return m_kind == 0 && account && this->account() == account; }

// ---- Forgetting deleted list entries

void TLETransaction::forgetCategory(TLECategory* category)
{
    if (category == nullptr) return;
    willChangeValueForKey("category");
    // splits() returns a copy of the list, so changes to the cached list during the loop do not
    // disturb it. Splits are told even when the transaction's own category is a different one.
    for (TLESplit* split : splits()) split->forgetCategory(category);
    if (this->category() == category) {
        // The plain setter is used because setCategoryAndAdjustTransfer would also remove the
        // splits and delete the twin, which has to survive here.
        setCategory(nullptr);
        // A transfer whose transfer category goes is detached, as a purge of its other side would.
        if (isLinkUid(m_transferUid) || m_transferWork.heldTwin()) detachTransfer();
        // Saving comes after the detaching: save lands pending twin work, so a twin still held
        // would otherwise be written.
        save();
    }
    didChangeValueForKey("category");
}

void TLETransaction::forgetTransactionClass(TLEClass* transactionClass)
{
    if (transactionClass == nullptr) return;
    willChangeValueForKey("transactionClass");
    for (TLESplit* split : splits()) split->forgetSplitClass(transactionClass);
    if (this->transactionClass() == transactionClass) {
        setTransactionClass(nullptr);
        save();
    }
    didChangeValueForKey("transactionClass");
}

void TLETransaction::forgetTransactionType(TLETransactionType* type)
{
    if (type == nullptr || this->type() != type) return;
    // The replacement follows the old type's direction, so the signed amount is kept: a debit of
    // 40 remains -40 as a withdrawal. A twin's opposite direction therefore stays right without an
    // adjustment.
    setType(type->debitType() ? TLETransactionType::withdrawal() : TLETransactionType::deposit());
    save();
}
