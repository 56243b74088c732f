/*
 * Edits a transaction's splits as ten numbered slots, 0 to 9. splitAtIndex finds a slot's split by
 * walking the splits in index order, and updateSplitAtIndex writes one, making it when missing.
 * Removal ends in dropSplit, which puts off deleting a stored split and its twin until the
 * transaction is saved. Copying and the exchange of rows with the editor are built from these
 * steps.
 */
#include "TLETransaction.h"

#include <algorithm>
#include <tuple>

#include "FeException.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLESplit.h"

namespace {

constexpr int kSlotCount = 10;

// A missing key and a value that is not text both give an empty string.
std::string textOf(const fe::Dictionary& row, const char* key)
{
    auto it = row.find(key);
    if (it == row.end()) return {};
    const std::string* text = it->second.string();
    return text ? *text : std::string();
}

}  // namespace

bool TLETransaction::hasSplits() { return !splits().empty(); }

std::vector<TLESplit*> TLETransaction::sortedSplits()
{
    std::vector<TLESplit*> sorted = splits();
    // Being stable, the sort keeps splits of equal index in list order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TLESplit* a, const TLESplit* b) { return a->compareBySplitIndex(*b) < 0; });
    return sorted;
}

TLESplit* TLETransaction::splitAtIndex(int index, bool create)
{
    for (TLESplit* split : sortedSplits()) {
        if (split->splitIndex() == index) return split;
        // The order is ascending, so a larger index proves the slot empty: with splits at 0 and 3,
        // a search for 2 ends at 3.
        if (split->splitIndex() > index) break;
    }
    if (!create) return nullptr;
    TLESplit* split = TLESplit::create();
    addSplit(split);
    split->setSplitIndex(index);
    return split;
}

void TLETransaction::updateSplitAtIndex(int index, TLECategory* category, TLEClass* splitClass, std::optional<std::string> memo,
                                        double amount)
{
    FE_ASSERT(index >= 0 && index < kSlotCount, "split index %d outside the ten slots", index);
    // A transaction with splits has no category of its own. When it is already null,
    // setCategoryAndAdjustTransfer returns at once, so slots filled by earlier calls survive.
    if (m_kind == 2)
        setCategory(nullptr);
    else
        setCategoryAndAdjustTransfer(nullptr);
    TLESplit* split = splitAtIndex(index, true);
    split->setSplitClass(splitClass);
    split->setMemo(std::move(memo));
    split->setAmount(amount);
    split->updateTransferAmount();
    if (m_kind == 0)
        split->setCategoryAndAdjustTransfer(category);
    else
        split->setCategory(category);
}

void TLETransaction::deleteSplitAtIndex(int index)
{
    if (TLESplit* split = splitAtIndex(index)) dropSplit(split);
}

void TLETransaction::deleteAllSplits()
{
    for (int index = 0; index < kSlotCount; ++index) deleteSplitAtIndex(index);
}

void TLETransaction::copySplits(const std::vector<TLESplit*>& splits)
{
    // Taken first: the given splits may be this transaction's own, which go below.
    std::vector<std::tuple<int, TLECategory*, TLEClass*, std::optional<std::string>, double>> copies;
    for (const TLESplit* split : splits)
        copies.emplace_back(split->splitIndex(), split->category(), split->splitClass(), split->memo(), split->amount());
    deleteAllSplits();
    // The source's transfer link is not among the copied values, so a copy never shares a twin
    // with its source.
    for (auto& [index, category, splitClass, memo, amount] : copies) updateSplitAtIndex(index, category, splitClass, memo, amount);
}

void TLETransaction::removeEmptySplits()
{
    // dropSplit changes the live list, so the walk runs over a copy.
    std::vector<TLESplit*> list = splits();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->amount() == 0.0) dropSplit(*it);
}

std::vector<fe::Dictionary> TLETransaction::listOfDictionariesForEditingSplits(const fe::Dictionary& initialRow)
{
    std::vector<fe::Dictionary> rows;
    rows.reserve(kSlotCount);
    if (!hasSplits()) {
        rows.push_back(initialRow);
        rows.resize(kSlotCount);
        return rows;
    }
    for (int index = 0; index < kSlotCount; ++index) {
        TLESplit* split = splitAtIndex(index);
        rows.push_back(split ? split->dictionaryForEditing() : fe::Dictionary());
    }
    return rows;
}

// Row n goes to slot n. An empty row still fills its slot, with amount 0.0 and no memo;
// removeEmptySplits drops such splits. An eleventh row fails the slot assertion.
void TLETransaction::updateSplitsFromList(const std::vector<fe::Dictionary>& rows)
{
    for (size_t index = 0; index < rows.size(); ++index) {
        const fe::Dictionary& row = rows[index];
        auto amount = row.find(TLSplitAmountKey);
        TLEClass* splitClass = TLEClass::findOrCreateByName(textOf(row, TLSplitClassNameKey));
        TLECategory* category = TLECategory::findOrCreateByFullName(textOf(row, TLSplitCategoryNameKey));
        auto memo = row.find(TLSplitMemoKey);
        updateSplitAtIndex(static_cast<int>(index), category, splitClass,
                           memo == row.end() ? std::nullopt : memo->second.optionalString(),
                           amount == row.end() ? 0.0 : amount->second.toDouble());
    }
}
