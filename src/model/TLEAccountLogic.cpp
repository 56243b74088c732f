#include "TLEAccount.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "FeException.h"
#include "FeLocalized.h"
#include "FePropertyList.h"
#include "FeResources.h"
#include "FeSqlite.h"
#include "FeWriteScope.h"
#include "TLECategory.h"
#include "TLECurrency.h"
#include "TLEFinancialInstitute.h"
#include "TLEScheduledTransaction.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLIcons.h"
#include "TLUid.h"

namespace {

constexpr const char kInvalidNameMessage[] =
    "That's not a valid account name. An account name must be between 1 and 25 characters in length and cannot "
    "contain any of the following characters: \\/:*?<>|.";
constexpr const char kDuplicateNameMessage[] = "An account with that name already exists.";

// The length of the UTF-8 sequence that starts with `lead`, or 0 when `lead` cannot start one.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The byte length of the character at `i`: a whole, well-formed sequence, or 1 for a byte that does
// not start one (counted as one character, as a decoder would count its replacement character).
size_t characterLength(std::string_view text, size_t i)
{
    size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
    if (length == 0 || i + length > text.size()) return 1;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return length;
}

size_t countCharacters(std::string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += characterLength(text, i)) ++count;
    return count;
}

// The first `limit` characters of `text`, never cutting one in half.
std::string firstCharacters(std::string_view text, size_t limit)
{
    size_t i = 0;
    for (size_t count = 0; i < text.size() && count < limit; ++count) i += characterLength(text, i);
    return std::string(text.substr(0, i));
}

// The integer at the start of `text` as a number reader of decimal text takes it: leading blanks,
// an optional sign, then digits up to the first other character; 0 without digits. Saturates far
// beyond the int range, so that callers can clamp.
int64_t leadingInteger(std::string_view text)
{
    constexpr int64_t kSaturation = int64_t(1) << 40;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kSaturation) value = kSaturation;
    }
    return negative ? -value : value;
}

int clampToInt(int64_t value)
{
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The position in the list of transaction types that an account type starts new transactions
// with: checking and cash the second type (Withdrawal), savings the third (Deposit), credit cards
// the fourth (Charge), the other assets and liabilities and lines of credit the fifth (Payment),
// money market the seventh (EFT).
size_t defaultTypePosition(int typeIndex)
{
    switch (typeIndex) {
    case 1: return 2;
    case 3: return 3;
    case 4:
    case 5:
    case 7: return 4;
    case 6: return 6;
    default: return 1;
    }
}

}  // namespace

// ---- Class side

void TLEAccount::loadDefaults()
{
    std::error_code ignored;
    FE_ASSERT(std::filesystem::is_directory(fe::resourceFolder(), ignored), "Can't find bundle for class");
    loadDefaults(fe::resourcePath("default_accounts.plist"));
}

void TLEAccount::loadDefaults(const std::string& path)
{
    std::error_code ignored;
    FE_ASSERT(std::filesystem::is_regular_file(path, ignored), "Can't find path to default accounts");
    std::string error;
    std::optional<fe::Value> list = fe::PropertyList::readFile(path, &error);
    FE_ASSERT(list && list->array(), "array != nil (%s: %s)", path.c_str(), list ? "not an array" : error.c_str());
    // The currency is given, not left to default: an account without one would follow every later
    // change of the base currency and have its amounts read in another currency.
    TLECurrency* base = TLECurrency::baseCurrency();
    FE_ASSERT(base != nullptr && !base->newRecord(), "the currencies must be seeded before the accounts");
    fe::Array seeds = *list->array();
    for (fe::Value& seed : seeds) {
        fe::Dictionary* values = seed.dictionary();
        FE_ASSERT(values != nullptr, "seed records must be dictionaries");
        if (!values->count("currencyId")) (*values)["currencyId"] = fe::Value(static_cast<long long>(base->identifier()));
    }
    FeWriteScope scope(requireDefaultDatabase());
    FeBase::load(entityTable(), seeds);
    createCategoriesForAllAccounts();
    scope.release();
}

TLEAccount* TLEAccount::createNewAccount()
{
    // Given as initial values, so that no change flag is raised.
    return create({{"name", fe::localized("New Account")}, {"includeInMasterBalance", true}},
                  {{"currency", TLECurrency::baseCurrency()}});
}

bool TLEAccount::isValidAccountName(const std::string& name)
{
    size_t length = countCharacters(name);
    return length >= 1 && length <= kMaxNameLength && name.find_first_of(kInvalidNameCharacters) == std::string::npos;
}

std::string TLEAccount::sanitizeAccountName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (std::string_view(kInvalidNameCharacters).find(c) != std::string_view::npos) c = '-';
    return firstCharacters(out, kMaxNameLength);
}

bool TLEAccount::validateAccountName(const std::string& name, const TLEAccount* account, fe::Error* error)
{
    auto refuse = [error](int code, const char* message) {
        if (error) *error = fe::Error{fe::kValidationErrorDomain, code, fe::localized(message)};
        return false;
    };
    if (!isValidAccountName(name)) return refuse(2, kInvalidNameMessage);
    // Identifiers only: reading the rows would refresh the mapped accounts and drop unsaved changes,
    // those of the account being named among them.
    const FeEntityTable& table = entityTable();
    auto named = requireDefaultDatabase()->statement("SELECT identifier FROM accounts WHERE name LIKE ?2 ESCAPE '\\' AND deleted = 0");
    named->reset();
    named->bindText(FeEntityTable::escapeLike(name), table.field("name").parameter);
    while (named->step())
        if (account == nullptr || named->int64Value(0) != account->identifier()) return refuse(1, kDuplicateNameMessage);
    return true;
}

bool TLEAccount::isValidCheckNumber(const std::string& text)
{
    if (text.empty()) return false;
    bool nonZero = false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

bool TLEAccount::onlineAccountInUse(const std::string& bankId, const std::string& accountId)
{
    // Counted in the file, which leaves the mapped accounts' unsaved changes alone.
    auto inUse = requireDefaultDatabase()->statement(
        "SELECT count(*) FROM accounts WHERE deleted = 0 AND online <> 0 AND bank_id = ?1 AND number = ?2");
    inUse->reset();
    inUse->bindText(bankId, 1);
    inUse->bindText(accountId, 2);
    return inUse->executeSingleIntegerResult() > 0;
}

void TLEAccount::createCategoriesForAllAccounts()
{
    FeWriteScope scope(requireDefaultDatabase());
    for (TLEAccount* account : accounts()) {
        if (account->category() != nullptr) continue;
        account->createCategory();
        account->save();
    }
    scope.release();
}

// ---- Instance side

void TLEAccount::postCreate(const fe::Dictionary& initialValues)
{
    auto it = initialValues.find("wellKnownUid");
    if (it != initialValues.end() && it->second.isNumber())
        m_uid = UID_WellKnownAsData(static_cast<uint16_t>(it->second.toInt64()));
}

int TLEAccount::lastCheckNumber() const { return clampToInt(leadingInteger(m_specific.value_or(std::string()))); }

int TLEAccount::nextCheckNumber() const { return clampToInt(leadingInteger(m_specific.value_or(std::string())) + 1); }

void TLEAccount::setLastCheckNumber(int number)
{
    willChangeValueForKey("checkNumber");
    setSpecific(fe::format("%d", number));
    didChangeValueForKey("checkNumber");
}

TLETransactionType* TLEAccount::defaultTransactionType() const
{
    std::vector<TLETransactionType*> types = TLETransactionType::transactionTypes();
    if (m_typeIndex > 0 && static_cast<size_t>(m_typeIndex) > types.size()) return nullptr;
    size_t position = defaultTypePosition(m_typeIndex);
    return position < types.size() ? types[position] : nullptr;
}

std::string TLEAccount::categoryName() const { return "[" + m_name.value_or(std::string()) + "]"; }

void TLEAccount::createCategory()
{
    FE_ASSERT(category() == nullptr, "don't create an account category if it already exists");
    const std::string name = categoryName();
    TLECategory* found = TLECategory::findFirstByName(name);
    TLEAccount* owner = found ? found->accountForCategory() : nullptr;
    if (owner != nullptr && owner != this) {
        // Sharing another account's category would make transfers to either account land in both.
        TLECategory* fresh = TLECategory::create({{"name", name}});
        fresh->save();
        setCategory(fresh);
        return;
    }
    setCategory(TLECategory::findOrCreateByName(name));
}

void TLEAccount::saveAndUpdateCategory()
{
    FeWriteScope scope(requireDefaultDatabase());
    if (TLECategory* transfer = category()) {
        const std::string name = categoryName();
        if (transfer->name() != name) transfer->setName(name);
    } else {
        createCategory();
    }
    save();
    scope.release();
}

void TLEAccount::deleteAccount()
{
    TLECategory* transfer = category();
    CategoryUsers users;
    if (transfer) users = categoryUsers(*transfer);
    try {
        FeWriteScope scope(requireDefaultDatabase());
        if (transfer) {
            forgetCategories(users);
            if (!transfer->isDeleted()) transfer->deleteWithSubcategories();
        }
        deleteSchedules();
        deleteRecord();
        scope.release();
    } catch (...) {
        // The rollback brings the rows and the records' values back but keeps changed links (for a
        // later save to write), so the categories are put back where they were forgotten.
        restoreCategories(users);
        throw;
    }
}

TLEFinancialInstitute* TLEAccount::financialInstitute() const { return TLEFinancialInstitute::findFirstByIUid(m_fiUid); }

std::shared_ptr<const TLImage> TLEAccount::image() const { return TLIcons::iconForIndex(m_iconIndex); }

std::string TLEAccount::description() const { return "name: '" + m_name.value_or(std::string()) + "'"; }

std::vector<std::string> TLEAccount::keysAffectedBy(const std::string& key) const
{
    if (key == "iconIndex") return {"image"};
    return {};
}

TLEAccount::CategoryUsers TLEAccount::categoryUsers(TLECategory& transfer)
{
    // A transfer category has no subcategories of its own making, but a merged file can give it
    // some; they go with it and are forgotten as well.
    std::unordered_set<const TLECategory*> doomed{&transfer};
    for (TLECategory* category : TLECategory::categories())
        if (transfer.isAncestorOf(category)) doomed.insert(category);
    CategoryUsers users;
    // Every split in one query, not one query per transaction.
    for (TLESplit* split : TLESplit::splits()) {
        TLETransaction* owner = split->transaction();
        if (doomed.count(split->category()) && owner != nullptr && !owner->isDeleted())
            users.splits.push_back({split, split->category()});
    }
    for (TLETransaction* transaction : TLETransaction::transactions())
        if (doomed.count(transaction->category())) users.transactions.push_back({transaction, transaction->category()});
    return users;
}

void TLEAccount::forgetCategories(const CategoryUsers& users)
{
    for (const auto& [link, category] : users.splits) {
        TLESplit* split = link.get();
        if (split == nullptr || split->category() == nullptr || split->category() != category.get()) continue;
        split->setCategory(nullptr);
        // The other side of a transfer into this account stays, detached as a purge leaves it.
        split->detachTransfer();
        split->save();
    }
    for (const auto& [link, category] : users.transactions) {
        TLETransaction* transaction = link.get();
        if (transaction == nullptr || transaction->category() == nullptr || transaction->category() != category.get()) continue;
        transaction->setCategory(nullptr);
        transaction->detachTransfer();
        transaction->save();
    }
}

void TLEAccount::restoreCategories(const CategoryUsers& users)
{
    // The rows hold the links again: putting them back leaves `modified` as the rows have it.
    auto restore = [](auto* record, TLECategory* category) {
        if (record == nullptr || category == nullptr || record->category() == category) return;
        bool modified = record->modified();
        record->setCategory(category);
        record->setModified(modified);
    };
    for (const auto& [link, category] : users.splits) restore(link.get(), category.get());
    for (const auto& [link, category] : users.transactions) restore(link.get(), category.get());
}

void TLEAccount::deleteSchedules()
{
    for (TLEScheduledTransaction* schedule : TLEScheduledTransaction::scheduledTransactions()) {
        TLETransaction* model = schedule->transaction();
        if (model == nullptr || model->account() != this) continue;
        schedule->deleteRecord();
        schedule->save();
    }
}
