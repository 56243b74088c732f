/*
 * Edits one transaction through working copies of its values. Set-up loads the copies from the
 * record, the widgets and the split sheet change them, and OK writes them back. A changed value is
 * announced under its key and shown again in its widget, with a flag, modified marks and signal
 * blockers keeping that from being taken as typing. Splits wait as pending rows until the write,
 * which runs in one write scope beside a snapshot of the records, so that a failure can be undone
 * and the sheet kept up. The account must be set before the transaction, since set-up needs both.
 */
#include "TWEditOneTransactionController.h"

#include <cmath>
#include <exception>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "FeCalendar.h"
#include "FeDecimal.h"
#include "FeException.h"
#include "FeLocalized.h"
#include "FeSqlite.h"
#include "FeWriteScope.h"
#include "TLDesktopDocument.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLEPayee.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLRecordSnapshot.h"
#include "TLRegister.h"
#include "TLSplitsController.h"
#include "TWCategoriesDataSource.h"
#include "TWClassesDataSource.h"
#include "TWCurrencyFormatter.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWMetaTypes.h"
#include "TWPanel.h"
#include "TWPayeesDataSource.h"
#include "TWStrings.h"

namespace {

constexpr const char kSplitTransferMessage[] =
    "This transaction was created as a transfer from a split transaction. In order to change it, you must go to the "
    "orginal source transaction";

// Makes empty text and no text the same thing. Working values and record values both pass through
// it before they are compared, so a stored "" against a blank field is not a change.
std::optional<std::string> nonEmpty(std::optional<std::string> text)
{
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> textOf(const QString& text) { return nonEmpty(text.toStdString()); }

QString qtext(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

std::optional<std::string> typeName(const TLETransaction& transaction)
{
    return transaction.type() ? nonEmpty(transaction.type()->name()) : std::nullopt;
}

std::optional<std::string> categoryName(const TLETransaction& transaction)
{
    return transaction.category() ? nonEmpty(transaction.category()->fullName()) : std::nullopt;
}

std::optional<std::string> className(const TLETransaction& transaction)
{
    return transaction.transactionClass() ? nonEmpty(transaction.transactionClass()->name()) : std::nullopt;
}

// The transaction's check number as the sheet holds it: none for an empty or zero number.
std::optional<int> checkNumberOf(TLETransaction& transaction)
{
    // The write compares the sheet's number with this result, so a stored zero and a blank field
    // count as equal and nothing is rewritten.
    if (!transaction.isCheckType() || !transaction.specific() || transaction.specific()->empty()) return std::nullopt;
    const int number = transaction.checkNumber();
    return number != 0 ? std::optional<int>(number) : std::nullopt;
}

bool isCheckTypeName(const std::optional<std::string>& name)
{
    if (!name) return false;
    // Looks the name up without creating a type; a name that no type has counts as not being a
    // check.
    const TLETransactionType* type = TLETransactionType::findFirstByName(*name);
    return type && type->checkType();
}

}  // namespace

TWEditOneTransactionController::TWEditOneTransactionController(QObject* parent) : TWPanelController(parent) {}

TWEditOneTransactionController::~TWEditOneTransactionController() = default;

void TWEditOneTransactionController::setDocument(TLDesktopDocument* document) { m_document = document; }

TLDesktopDocument* TWEditOneTransactionController::document() const { return m_document; }

void TWEditOneTransactionController::setSplitsController(TLSplitsController* controller) { m_splitsController = controller; }

TLSplitsController* TWEditOneTransactionController::splitsController() const { return m_splitsController; }

// The controller owns the source and the combo box gets a plain pointer to it in refreshFields, so
// the source has to be set before the sheet is filled for its list to be offered.
void TWEditOneTransactionController::setPayeesDataSource(std::unique_ptr<TWPayeesDataSource> dataSource)
{
    m_payeesDataSource = std::move(dataSource);
}

void TWEditOneTransactionController::setCategoriesDataSource(std::unique_ptr<TWCategoriesDataSource> dataSource)
{
    m_categoriesDataSource = std::move(dataSource);
}

void TWEditOneTransactionController::setClassesDataSource(std::unique_ptr<TWClassesDataSource> dataSource)
{
    m_classesDataSource = std::move(dataSource);
}

// The text depends on the language, so compare a category with this result and not with a literal.
std::string TWEditOneTransactionController::splitMarker() { return fe::localized("-SPLIT-"); }

// ---- Fields

void TWEditOneTransactionController::setFields(const Fields& fields)
{
    m_fields = fields;
    // The committed text may equal what the sheet already holds; setPayeeName returns early then,
    // so autoFill does not run a second time.
    if (TWComboBox* payee = m_fields.payee) {
        connect(payee, &TWComboBox::committed, this,
                TWExceptionGuard::wrap([this](const QString& text) { setPayeeName(textOf(text)); }));
    }
    if (QComboBox* type = m_fields.type) {
        connect(type, &QComboBox::activated, this, TWExceptionGuard::wrap([this, type] {
                    if (!m_refreshing) setType(textOf(type->currentText()));
                }));
    }
    if (QDateEdit* date = m_fields.date) {
        date->setCalendarPopup(true);
        connect(date, &QDateEdit::dateChanged, this, TWExceptionGuard::wrap([this](const QDate& day) {
                    if (m_refreshing || !day.isValid()) return;
                    // The day is the user's; the time of day stays the one the sheet was given.
                    const fe::Date before = m_date.value_or(fe::Date::now());
                    const fe::LocalDateTime old = fe::Calendar::localFields(before);
                    // The calendar fields give whole seconds. Without the fraction, 09:15:30.5
                    // would come back as 09:15:30, and isTransactionModified compares the full
                    // date.
                    const double fraction = before.sinceReference() - std::floor(before.sinceReference());
                    setDate(fe::Calendar::dateFromLocal(day.year(), day.month(), day.day(), old.hour, old.minute, old.second)
                                .addingSeconds(fraction));
                }));
    }
    if (QLineEdit* check = m_fields.checkNumber) {
        connect(check, &QLineEdit::editingFinished, this, TWExceptionGuard::wrap([this, check] {
                    // Qt emits editingFinished on Return and on loss of focus even when nothing
                    // was typed; the modified mark tells the two apart.
                    if (!check->isModified()) return;
                    check->setModified(false);
                    bool ok = false;
                    const int number = check->text().trimmed().toInt(&ok);
                    // "abc", "0" and "-5" all mean no number.
                    setCheckNumber(ok && number > 0 ? std::optional<int>(number) : std::nullopt);
                    // Needed even when the number is unchanged, because setCheckNumber returns
                    // early then: "0105" typed over 105 reads as 105, and only this call puts the
                    // text back to "105".
                    refreshField("checkNumber");
                }));
    }
    if (TWTextField* amount = m_fields.amount) {
        // Qt emits textEdited for typing and not for setText, so a value shown by refreshField
        // does not set the mark.
        connect(amount, &QLineEdit::textEdited, this, [this] { m_amountTyped = true; });
        connect(amount, &TWTextField::objectValueChanged, this, TWExceptionGuard::wrap([this, amount] {
                    // Only a typed amount counts: an untouched field gives back exactly what it showed.
                    if (!m_amountTyped) return;
                    m_amountTyped = false;
                    const std::optional<fe::Decimal> typed = TWDecimalFromVariant(amount->objectValue());
                    // A text that gives no decimal sets the amount to zero.
                    setAmount(typed ? typed->toDouble() : 0.0);
                }));
    }
    if (TWComboBox* category = m_fields.category) {
        connect(category, &TWComboBox::committed, this,
                TWExceptionGuard::wrap([this](const QString& text) { setCategory(textOf(text)); }));
    }
    if (TWComboBox* transactionClass = m_fields.transactionClass) {
        connect(transactionClass, &TWComboBox::committed, this,
                TWExceptionGuard::wrap([this](const QString& text) { setTransactionClass(textOf(text)); }));
    }
    if (QLineEdit* memo = m_fields.memo) {
        connect(memo, &QLineEdit::editingFinished, this, TWExceptionGuard::wrap([this, memo] {
                    if (!memo->isModified()) return;
                    memo->setModified(false);
                    setMemo(textOf(memo->text()));
                }));
    }
    if (QComboBox* status = m_fields.status) {
        // The position in this list is the status value itself, 0 for Uncleared up to 3 for Void,
        // so the order must not change. A popup that already has items is left as it is.
        if (status->count() == 0)
            for (const char* title : {"Uncleared", "Cleared", "Reconciled", "Void"}) status->addItem(TWStrings::tr(title));
        connect(status, &QComboBox::activated, this, TWExceptionGuard::wrap([this](int index) {
                    if (!m_refreshing) setStatus(index);
                }));
    }
}

// Takes the payee first, because a first payee runs autoFill, which rewrites the category and
// class boxes read further down. The other fields are committed by emitting the signal that their
// own handlers wait for.
void TWEditOneTransactionController::commitEditing()
{
    // Whatever the focused field holds is taken as its editing would end.
    if (m_fields.payee) setPayeeName(textOf(m_fields.payee->currentText()));
    if (m_fields.checkNumber && m_fields.checkNumber->isModified()) emit m_fields.checkNumber->editingFinished();
    if (m_fields.amount && m_amountTyped) emit m_fields.amount->editingFinished();
    // While splits hold the categories and classes, these boxes are for display, and their text
    // must not be read back as a choice.
    if (m_fields.category && m_categoryAndClassEnabled) setCategory(textOf(m_fields.category->currentText()));
    if (m_fields.transactionClass && m_categoryAndClassEnabled)
        setTransactionClass(textOf(m_fields.transactionClass->currentText()));
    if (m_fields.memo && m_fields.memo->isModified()) emit m_fields.memo->editingFinished();
}

// Callers store the new value before calling, so an observer that reads it in either notification,
// or a widget refreshed here, finds the new one.
void TWEditOneTransactionController::changed(const char* key)
{
    willChangeValueForKey(key);
    didChangeValueForKey(key);
    refreshField(key);
}

void TWEditOneTransactionController::refreshField(const std::string& key)
{
    // The type, date and status handlers check this flag and ignore what the refresh causes. A key
    // whose widget is missing falls through all branches and does nothing.
    m_refreshing = true;
    if (key == "payeeName" && m_fields.payee) {
        m_fields.payee->setStringValue(qtext(m_payeeName));
        m_fields.payee->setEnabled(m_payeeEnabled);
    } else if (key == "type" && m_fields.type) {
        QSignalBlocker block(m_fields.type);
        // findText gives -1 for a name that is not in the list, which shows an empty popup while
        // m_type keeps the name.
        m_fields.type->setCurrentIndex(m_type ? m_fields.type->findText(qtext(m_type)) : -1);
    } else if (key == "date" && m_fields.date) {
        QSignalBlocker block(m_fields.date);
        // Without a date the picker keeps the day it showed before.
        if (m_date) {
            const fe::LocalDateTime local = fe::Calendar::localFields(*m_date);
            m_fields.date->setDate(QDate(local.year, local.month, local.day));
        }
    } else if (key == "amount" && m_fields.amount) {
        m_fields.amount->setObjectValue(QVariant::fromValue(fe::Decimal::fromDouble(m_amount)));
        // An amount put in by code is not a typed one. Both marks are cleared so that
        // commitEditing does not take the shown text back as a new amount.
        m_fields.amount->setModified(false);
        m_amountTyped = false;
    } else if (key == "category" && m_fields.category) {
        m_fields.category->setStringValue(qtext(m_category));
        m_fields.category->setEnabled(m_categoryAndClassEnabled);
    } else if (key == "transactionClass" && m_fields.transactionClass) {
        m_fields.transactionClass->setStringValue(qtext(m_transactionClass));
        m_fields.transactionClass->setEnabled(m_categoryAndClassEnabled);
    } else if (key == "memo" && m_fields.memo) {
        QSignalBlocker block(m_fields.memo);
        m_fields.memo->setText(qtext(m_memo));
        m_fields.memo->setModified(false);
    } else if (key == "status" && m_fields.status) {
        QSignalBlocker block(m_fields.status);
        // A status outside the list shows as blank while m_status keeps it: with four titles, 3
        // selects Void and 4 selects nothing.
        m_fields.status->setCurrentIndex(m_status >= 0 && m_status < m_fields.status->count() ? m_status : -1);
    } else if (key == "checkNumber" && m_fields.checkNumber) {
        QSignalBlocker block(m_fields.checkNumber);
        m_fields.checkNumber->setText(m_checkNumber ? QString::number(*m_checkNumber) : QString());
        m_fields.checkNumber->setModified(false);
    }
    m_refreshing = false;
}

void TWEditOneTransactionController::refreshFields()
{
    // The list is read again because a write can add types. Clearing it loses the selection, so
    // the "type" refresh further down has to come after this; types without a name are left out.
    if (m_fields.type) {
        QSignalBlocker block(m_fields.type);
        m_fields.type->clear();
        for (TLETransactionType* type : TLETransactionType::transactionTypes())
            if (type->name()) m_fields.type->addItem(QString::fromStdString(*type->name()));
    }
    // A source is handed over once; later set-ups find the same pointer in place and leave the box
    // alone.
    if (m_fields.payee && m_payeesDataSource && m_fields.payee->dataSource() != m_payeesDataSource.get())
        m_fields.payee->setDataSource(m_payeesDataSource.get());
    if (m_fields.category && m_categoriesDataSource && m_fields.category->dataSource() != m_categoriesDataSource.get())
        m_fields.category->setDataSource(m_categoriesDataSource.get());
    if (m_fields.transactionClass && m_classesDataSource &&
        m_fields.transactionClass->dataSource() != m_classesDataSource.get())
        m_fields.transactionClass->setDataSource(m_classesDataSource.get());
    for (const char* key : {"payeeName", "type", "date", "amount", "category", "transactionClass", "memo", "status", "checkNumber"})
        refreshField(key);
    updateCheckNumberFields();
}

// ---- Set-up

void TWEditOneTransactionController::setAccount(TLEAccount* account)
{
    // The amount's format is set here and nowhere else in the controller, so setFields has to come
    // first. forgetAccount clears the link when the sheet ends, so the next sheet on the same
    // account passes this test again.
    if (account == m_account.get()) return;
    m_account = account;
    if (account && m_fields.amount) m_fields.amount->setFormatter(TWCurrencyFormatter::forCurrency(account->currency()));
}

void TWEditOneTransactionController::setTransaction(TLETransaction* transaction, bool isNew)
{
    // The same transaction set twice keeps the edits made so far. Once the sheet has ended the
    // link is null, so opening that transaction again loads it afresh.
    if (transaction == m_currentTransaction.get() && isNew == m_isNew) return;
    m_currentTransaction = transaction;
    m_isNew = isNew;
    setupForTransaction();
}

void TWEditOneTransactionController::setupForTransaction()
{
    TLEAccount* account = m_account.get();
    TLETransaction* transaction = m_currentTransaction.get();
    FE_ASSERT(account != nullptr, "account must be set");
    FE_ASSERT(transaction != nullptr, "transaction must be set");

    m_payeeName = nonEmpty(transaction->payeeName());
    // A transaction that has a twin in another account shows its payee but does not let it be
    // edited.
    m_payeeEnabled = transaction->transferTransaction() == nullptr;
    m_date = transaction->date();
    m_memo = nonEmpty(transaction->memo());
    m_amount = transaction->amount();
    m_status = transaction->status();
    m_type = typeName(*transaction);
    // These two are loaded for the sheet; the write uses them only after setOriginalCurrency has
    // raised the flag cleared below.
    m_originalAmount = transaction->baseAmount();
    m_originalCurrency = transaction->originalCurrency();
    m_originalFromCalculator = false;
    // Every set-up starts without a number: a reused sheet must not carry the last one.
    m_checkNumber.reset();
    // Only a check in a checking account gets a number: the account's next one when the
    // transaction is new, otherwise the one it already has.
    if (account->isCheckingAccount() && transaction->isCheckType())
        m_checkNumber = m_isNew ? std::optional<int>(account->nextCheckNumber()) : checkNumberOf(*transaction);
    // Must go before updateClassAndCategory, which prefers pending rows to the transaction and
    // would show the last sheet's splits.
    m_pendingSplits.reset();
    // Category and class are missing from this list because updateClassAndCategory announces them
    // itself. The widgets follow in refreshFields.
    for (const char* key : {"payeeName", "date", "memo", "amount", "status", "type", "checkNumber"}) {
        willChangeValueForKey(key);
        didChangeValueForKey(key);
    }
    updateClassAndCategory();
    refreshFields();
}

void TWEditOneTransactionController::updateCheckNumberFields()
{
    // Goes by the type chosen in the sheet, which the record may not have yet. setType reads the
    // result to decide whether to propose a number.
    m_checkNumberShown = isCheckTypeName(m_type);
    if (m_fields.checkNumber) m_fields.checkNumber->setVisible(m_checkNumberShown);
    if (m_fields.checkNumberLabel) m_fields.checkNumberLabel->setVisible(m_checkNumberShown);
}

// Looks at each amount alone and does not add them up: 50 and -50 count as splits, while a row
// with just a memo or an amount of 0 does not.
bool TWEditOneTransactionController::rowsHaveSplits(const std::vector<fe::Dictionary>& rows)
{
    for (const fe::Dictionary& row : rows) {
        auto amount = row.find(TLSplitAmountKey);
        if (amount != row.end() && amount->second.toDouble() != 0.0) return true;
    }
    return false;
}

void TWEditOneTransactionController::setCategoryAndClassEnabled(bool enabled) { m_categoryAndClassEnabled = enabled; }

// Derives category, class and their enabled state. Pending rows win over the stored transaction,
// because they are what OK will write; without them the transaction's own display names are used.
void TWEditOneTransactionController::updateClassAndCategory()
{
    TLETransaction* transaction = m_currentTransaction.get();
    if (m_pendingSplits) {
        if (rowsHaveSplits(*m_pendingSplits)) {
            m_category = splitMarker();
            // Each split has its own class, so the transaction's is dropped together with its
            // category.
            m_transactionClass.reset();
            setCategoryAndClassEnabled(false);
        } else {
            // Every split is to go: the transaction keeps no category of its splits.
            if (m_category && *m_category == splitMarker()) m_category.reset();
            setCategoryAndClassEnabled(true);
        }
    } else if (transaction) {
        m_transactionClass = nonEmpty(transaction->classNameForDisplay());
        m_category = nonEmpty(transaction->categoryFullNameForDisplay());
        setCategoryAndClassEnabled(!transaction->hasSplits());
    }
    // Both keys are announced even if their values stayed equal, because the refresh also passes
    // the enabled state on to the boxes.
    changed("transactionClass");
    changed("category");
}

// Describes the unsplit transaction as a single row that carries the whole amount. A value that is
// not set gets no key: 60 with a memo and no category gives a row of amount and memo.
fe::Dictionary TWEditOneTransactionController::dictionaryForInitialSplit() const
{
    fe::Dictionary row{{TLSplitAmountKey, m_amount}};
    if (m_memo) row[TLSplitMemoKey] = *m_memo;
    if (m_transactionClass) row[TLSplitClassNameKey] = *m_transactionClass;
    if (m_category) row[TLSplitCategoryNameKey] = *m_category;
    return row;
}

// ---- Working values

void TWEditOneTransactionController::setPayeeName(std::optional<std::string> name)
{
    name = nonEmpty(std::move(name));
    if (name == m_payeeName) return;
    // Only the step from no payee to a payee fills the sheet in. Replacing one name by another
    // leaves amount, category and the rest as they are.
    const bool wasEmpty = !m_payeeName;
    m_payeeName = std::move(name);
    changed("payeeName");
    if (wasEmpty && m_payeeName) autoFill();
}

void TWEditOneTransactionController::autoFill()
{
    if (!m_payeeName) return;
    TLEPayee* payee = TLEPayee::findFirstByName(*m_payeeName);
    if (!payee) return;
    // An amount already entered wins: 25 stays 25, while 0 takes the payee's. Type, category,
    // class and memo are replaced regardless, even by nothing.
    if (m_amount == 0.0) {
        m_amount = payee->amount();
        m_originalFromCalculator = false;
        changed("amount");
    }
    // Stored without an announcement; category and class are announced at the end, once it is
    // known whether splits take their place.
    m_category = payee->category() ? nonEmpty(payee->category()->fullName()) : std::nullopt;
    setType(payee->type() ? nonEmpty(payee->type()->name()) : std::nullopt);
    m_transactionClass = payee->payeeClass() ? nonEmpty(payee->payeeClass()->name()) : std::nullopt;
    m_memo = nonEmpty(payee->memo());
    changed("memo");
    // The memorized splits wait in the sheet: Cancel must leave the transaction (and every account
    // a split transfer would reach) untouched.
    TLETransaction* transaction = m_currentTransaction.get();
    const std::vector<TLESplit*> splits = payee->splits();
    // The second condition covers a payee without splits on a transaction that has some: the rows
    // are then all empty, and the write removes the old splits.
    if (!splits.empty() || (transaction && transaction->hasSplits())) {
        std::vector<fe::Dictionary> rows(TLSplitsController::kRowCount);
        // Each split goes to the row of its own index, so gaps survive: indexes 0 and 2 fill the
        // first and third rows and leave the second empty. The range test guards the access to the
        // vector.
        for (const TLESplit* split : splits)
            if (split->splitIndex() >= 0 && split->splitIndex() < TLSplitsController::kRowCount)
                rows[static_cast<size_t>(split->splitIndex())] = split->dictionaryForEditing();
        m_pendingSplits = std::move(rows);
        // Rows with amounts turn the category into the split marker; with empty rows the payee's
        // category and class stored above stay.
        updateClassAndCategory();
    } else {
        setCategoryAndClassEnabled(true);
        changed("transactionClass");
        changed("category");
    }
}

void TWEditOneTransactionController::setType(std::optional<std::string> name)
{
    name = nonEmpty(std::move(name));
    if (name == m_type) return;
    m_type = std::move(name);
    changed("type");
    // Sets m_checkNumberShown, which the test below reads.
    updateCheckNumberFields();
    TLEAccount* account = m_account.get();
    // A number the sheet already holds is kept. Switching from a check to another type does not
    // clear it, so switching back shows the same number and no new one is asked for.
    if (m_checkNumberShown && !m_checkNumber && account && account->isCheckingAccount()) {
        m_checkNumber = account->nextCheckNumber();
        changed("checkNumber");
    }
}

void TWEditOneTransactionController::setDate(std::optional<fe::Date> date)
{
    if (date == m_date) return;
    m_date = date;
    changed("date");
}

void TWEditOneTransactionController::setAmount(double amount)
{
    if (amount == m_amount) return;
    m_amount = amount;
    m_originalFromCalculator = false;
    changed("amount");
}

// Unlike setAmount, this has no early return: even an equal amount drops the currency calculator's
// original, so that the write stores the amount in the account's own currency.
void TWEditOneTransactionController::setNewAmount(double amount)
{
    m_amount = amount;
    m_originalFromCalculator = false;
    changed("amount");
}

void TWEditOneTransactionController::setCategory(std::optional<std::string> fullName)
{
    fullName = nonEmpty(std::move(fullName));
    if (fullName == m_category) return;
    m_category = std::move(fullName);
    changed("category");
}

void TWEditOneTransactionController::setTransactionClass(std::optional<std::string> name)
{
    name = nonEmpty(std::move(name));
    if (name == m_transactionClass) return;
    m_transactionClass = std::move(name);
    changed("transactionClass");
}

void TWEditOneTransactionController::setMemo(std::optional<std::string> memo)
{
    memo = nonEmpty(std::move(memo));
    if (memo == m_memo) return;
    m_memo = std::move(memo);
    changed("memo");
}

void TWEditOneTransactionController::setStatus(int status)
{
    if (status == m_status) return;
    m_status = status;
    changed("status");
}

void TWEditOneTransactionController::setCheckNumber(std::optional<int> number)
{
    if (number == m_checkNumber) return;
    m_checkNumber = number;
    changed("checkNumber");
}

void TWEditOneTransactionController::setPendingSplits(std::vector<fe::Dictionary> rows)
{
    // The rows replace any earlier ones as a whole and reach the transaction at OK, so Cancel just
    // drops them.
    m_pendingSplits = std::move(rows);
    updateClassAndCategory();
}

void TWEditOneTransactionController::setOriginalCurrency(TLECurrency* currency, double originalAmount, double targetAmount)
{
    m_originalCurrency = currency;
    m_originalAmount = originalAmount;
    // Set directly, since setAmount would clear the flag raised below. For 100 in the foreign
    // currency worth 92.5 in the account's, m_originalAmount is 100 and m_amount 92.5.
    m_amount = targetAmount;
    m_originalFromCalculator = true;
    changed("amount");
}

// ---- The split-transfer guard

bool TWEditOneTransactionController::isTransactionModified()
{
    TLETransaction* transaction = m_currentTransaction.get();
    if (!transaction) return false;
    if (m_memo != nonEmpty(transaction->memo())) return true;
    if (m_payeeName != nonEmpty(transaction->payeeName())) return true;
    if (m_amount != transaction->amount()) return true;
    if (m_date != transaction->date()) return true;
    // Pending rows count as a change without being compared with the stored splits.
    if (m_pendingSplits) return true;
    // Class and category are compared with the display names because updateClassAndCategory loaded
    // them from there; for a split transaction the plain names could differ from what the sheet
    // shows.
    if (m_transactionClass != nonEmpty(transaction->classNameForDisplay())) return true;
    if (m_category != nonEmpty(transaction->categoryFullNameForDisplay())) return true;
    return m_type != typeName(*transaction);
}

// True means the transaction belongs to a split elsewhere and must not be written from here,
// whether or not the alert was needed. closePanel then ends the sheet without writing, and split
// and destroy stop.
bool TWEditOneTransactionController::putUpSplitTranferAlert()
{
    TLETransaction* transaction = m_currentTransaction.get();
    if (!transaction || !transaction->splitTransfer()) return false;
    if (isTransactionModified())
        TWInteraction::current().runModalAlert({TWStrings::tr(kSplitTransferMessage), {}, {TWStrings::tr("OK")}});
    return true;
}

// ---- Writing

void TWEditOneTransactionController::applyCurrentValuesToSingleTransaction(TLETransaction* transaction,
                                                                           const std::optional<std::string>& typeName)
{
    TLEAccount* account = m_account.get();
    FE_ASSERT(transaction != nullptr && account != nullptr, "nothing to apply the values to");
    // The pending splits first, as the split sheet's own save would have written them.
    if (m_pendingSplits) {
        // Has to come before the hasSplits test further down, which decides whether the
        // transaction gets a category and class of its own.
        transaction->updateSplitsFromList(*m_pendingSplits);
        transaction->removeEmptySplits();
    }

    transaction->setPayeeName(m_payeeName);
    // The transaction takes the name as text; this makes sure that a payee of that name exists as
    // well.
    if (m_payeeName) TLEPayee::findOrCreateByName(*m_payeeName);

    transaction->setDate(m_date);
    transaction->setStatus(m_status);
    transaction->setMemo(m_memo);
    transaction->setAmount(m_amount);
    transaction->updateTransferAmount();

    // With a calculator result of 100 foreign for 92.5, the base amount becomes 100 in the foreign
    // currency beside an amount of 92.5. Otherwise the base amount equals the amount, in the
    // account's currency.
    if (m_originalFromCalculator && m_originalCurrency) {
        transaction->setOriginalCurrency(m_originalCurrency.get());
        transaction->setBaseAmount(m_originalAmount);
    } else {
        transaction->setOriginalCurrency(account->currency());
        transaction->setBaseAmount(m_amount);
    }

    // The parameter typeName hides the helper function of the same name, so its lookup is written
    // out here.
    const std::optional<std::string> currentType =
        transaction->type() ? nonEmpty(transaction->type()->name()) : std::nullopt;
    // Without a type name the record keeps its type. This step comes before the check number,
    // because isCheckType below must answer for the new type.
    if (typeName && typeName != currentType)
        transaction->setTypeAndAdjustTransfer(TLETransactionType::findOrCreateByName(*typeName));

    // With splits, m_category holds the split marker; writing it would create a category of that
    // name.
    if (!transaction->hasSplits()) {
        if (m_transactionClass != className(*transaction))
            transaction->setTransactionClass(m_transactionClass ? TLEClass::findOrCreateByName(*m_transactionClass) : nullptr);
        if (m_category != categoryName(*transaction))
            transaction->setCategoryAndAdjustTransfer(m_category ? TLECategory::findOrCreateByFullName(*m_category) : nullptr);
    }

    // An unchanged number is left alone, so saving an old check again does not set the account's
    // last number back to it. A changed one, say 205, goes to the check and becomes the account's
    // last number.
    if (transaction->isCheckType()) {
        if (m_checkNumber != checkNumberOf(*transaction)) {
            if (m_checkNumber) {
                transaction->setCheckNumber(*m_checkNumber);
                account->setLastCheckNumber(*m_checkNumber);
                account->save();
            } else {
                // An empty number is the transaction's only: the account's last number stays.
                transaction->forgetCheckNumber();
            }
        }
    } else {
        // The sheet may still hold a number from a type chosen earlier; a transaction that is not
        // a check does not keep one.
        transaction->forgetCheckNumber();
    }

    // Splits with an account category have their other side in that account, which has to follow
    // the payee, date and status set above.
    for (TLESplit* split : transaction->splits())
        if (split->category() && split->category()->isAccountCategory()) split->updateTransfer(m_payeeName, m_date, m_status);

    transaction->saveTransaction();
}

// Writes the working values as one unit and reports a failure itself. False tells closePanel to
// leave the sheet up, with the typed values and pending rows still in place for another OK.
bool TWEditOneTransactionController::applyCurrentValuesToTransaction()
{
    TLETransaction* transaction = m_currentTransaction.get();
    TLEAccount* account = m_account.get();
    FE_ASSERT(transaction != nullptr && account != nullptr, "nothing to apply the values to");

    // What the records hold before the OK, for a failure to give back: the rollback re-reads only
    // the rows it wrote.
    TLRecordSnapshot snapshot;
    // Everything is kept before the first change is made. A twin that was never saved is passed
    // over, as it has no stored state to go back to.
    snapshot.keep(transaction);
    snapshot.keep(account);
    if (TLETransaction* twin = transaction->transferTransaction(); twin && !twin->newRecord()) snapshot.keep(twin);
    for (TLESplit* split : transaction->splits()) {
        snapshot.keep(split);
        if (TLETransaction* twin = split->transferTransaction(); twin && !twin->newRecord()) snapshot.keep(twin);
    }

    // The balances are announced, and so recomputed, once for the whole OK.
    TLRegister::AnnouncementHold hold;
    try {
        FeWriteScope scope(FeSqlite::defaultDatabase());
        applyCurrentValuesToSingleTransaction(transaction, m_type);
        // Inside the same scope, so payee and transaction are written together or not at all;
        // after the values are applied, so the payee memorizes the new ones.
        if (TLEPayee* payee = m_payeeName ? TLEPayee::findOrCreateByName(*m_payeeName) : nullptr) payee->memorize(transaction);
        scope.release();
    } catch (...) {
        // Held before the clean-up, and reported after it, so that the records are back in order
        // by the time the user sees the failure.
        const std::exception_ptr failure = std::current_exception();
        // The rollback has put the rows back; the edit's held twins and new splits go, and the
        // records get back what they held. A new transaction is made afresh for the next try.
        transaction->discard();
        if (m_isNew) {
            m_currentTransaction = account->createTransaction();
        } else {
            snapshot.restore();
        }
        TWExceptionGuard::report(failure);
        return false;
    }
    // Dropped only after the scope was released; on a failure they are still needed for the next
    // try.
    m_pendingSplits.reset();
    hold.release();

    // The register and its rows follow the notifications of the write; only the lists the sheet
    // may have added to are read again.
    if (TLDesktopDocument* document = m_document) {
        // The write may have created a class, category, type or payee from a typed name.
        document->updateClasses();
        document->updateCategories();
        document->updateTransactionTypes();
        document->updatePayees();
    }
    return true;
}

// ---- Ending

void TWEditOneTransactionController::closePanel(QObject* sender)
{
    // Comes first, because both the modified test and the write read the working values and not
    // the widgets.
    commitEditing();
    if (!putUpSplitTranferAlert() && !applyCurrentValuesToTransaction()) return;
    TWPanelController::closePanel(sender);
}

void TWEditOneTransactionController::aboutToEnd(bool ok)
{
    // Taken before the links are cleared, as the document is to select it once the sheet has let
    // go of it.
    TLETransaction* saved = ok ? m_currentTransaction.get() : nullptr;
    forgetCurrentTransaction();
    forgetAccount();
    if (saved && m_document) m_document->selectTransaction(saved);
}

void TWEditOneTransactionController::forgetAccount() { m_account = nullptr; }

void TWEditOneTransactionController::forgetCurrentTransaction()
{
    TLETransaction* transaction = m_currentTransaction.get();
    // A new transaction never saved leaves nothing behind.
    if (transaction && transaction->newRecord()) transaction->discard();
    // Cleared directly: setTransaction with null would run set-up, which asserts that there is a
    // transaction.
    m_currentTransaction = nullptr;
    m_isNew = false;
    m_pendingSplits.reset();
}

void TWEditOneTransactionController::aboutToSwitch() { updateClassAndCategory(); }

// ---- Actions

void TWEditOneTransactionController::split(QObject*)
{
    if (putUpSplitTranferAlert()) return;
    TLETransaction* transaction = m_currentTransaction.get();
    if (!transaction || !m_splitsController) return;
    // The typed amount, memo, class and category must be in the working values before the first
    // row and the total are made from them.
    commitEditing();
    // Pending rows come first, so a split sheet opened a second time shows its earlier, still
    // unwritten edits and not the stored splits.
    std::vector<fe::Dictionary> rows =
        m_pendingSplits ? *m_pendingSplits : transaction->listOfDictionariesForEditingSplits(dictionaryForInitialSplit());
    m_splitsController->setupWithRows(transaction, std::move(rows), m_amount, panel());
    m_splitsController->switchFrom(this);
}

FeLink<TLETransaction> TWEditOneTransactionController::confirmAndEndForRemoval(const QString& question, const QString& action)
{
    // The result is the button's index: 0 is Cancel and 1 the action, so any other answer leaves
    // the sheet open and returns null.
    const TWAlert alert{question, {}, {TWStrings::tr("Cancel"), action}};
    if (TWInteraction::current().runModalAlert(alert) != 1) return nullptr;
    // The sheet forgets the transaction as it ends. A never-saved one has nothing to delete, and
    // purging it would add its amount to the beginning balance.
    FeLink<TLETransaction> transaction(m_currentTransaction.get());
    // Must be read before cancelPanel, since ending the sheet resets m_isNew and clears the
    // current transaction.
    const bool wasNew = m_isNew || (transaction && transaction->newRecord());
    cancelPanel(nullptr);
    if (wasNew) return nullptr;
    return transaction;
}

void TWEditOneTransactionController::destroy(QObject*)
{
    if (putUpSplitTranferAlert()) return;
    FeLink<TLETransaction> transaction =
        confirmAndEndForRemoval(TWStrings::tr("Are you sure you want to delete this transaction?"), TWStrings::tr("Delete"));
    // Null means that the user cancelled or that the transaction was never saved. In both cases
    // nothing is left to delete.
    if (!transaction) return;
    TLRegister::AnnouncementHold hold;
    transaction->deleteWithTransfer();
    hold.release();
}

void TWEditOneTransactionController::purge(QObject*)
{
    FeLink<TLETransaction> transaction =
        confirmAndEndForRemoval(TWStrings::tr("Are you sure you want to purge this transaction?"), TWStrings::tr("Purge"));
    if (!transaction) return;
    // The removal touches more than one record's worth of balances, so announcements wait until it
    // is done; by now the sheet has ended and no longer refers to the transaction.
    TLRegister::AnnouncementHold hold;
    transaction->purge();
    hold.release();
}

TWEditOneTransactionController* TWBuildEditOneTransactionController(QWidget* window, TLDesktopDocument* document)
{
    auto* controller = new TWEditOneTransactionController(window);
    controller->setObjectName(QStringLiteral("editOneTransactionController"));
    controller->setMainWindow(window);
    controller->setDocument(document);
    controller->setPayeesDataSource(std::make_unique<TWPayeesDataSource>());
    controller->setCategoriesDataSource(std::make_unique<TWCategoriesDataSource>());
    controller->setClassesDataSource(std::make_unique<TWClassesDataSource>());

    TLSplitsController* splits = TLBuildSplitsController(window);
    // The split sheet borrows the data sources this controller owns, so they have to be set before
    // they are passed on, and must stay in place as long as that sheet uses them.
    splits->setEditOneTransactionController(controller);
    splits->setCategoriesDataSource(controller->categoriesDataSource());
    splits->setClassesDataSource(controller->classesDataSource());
    controller->setSplitsController(splits);

    auto* panel = new TWPanel(window);
    panel->setObjectName(QStringLiteral("editOneTransactionPanel"));
    panel->setWindowTitle(TWStrings::tr("Transaction"));
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    TWEditOneTransactionController::Fields fields;
    fields.payee = named(new TWComboBox, "payeeComboBox");
    fields.type = named(new QComboBox, "typePopUp");
    fields.date = named(new QDateEdit, "datePicker");
    fields.checkNumber = named(new QLineEdit, "checkNumberField");
    // Kept in Fields as well, because updateCheckNumberFields hides the label together with its
    // field.
    fields.checkNumberLabel = named(new QLabel(TWStrings::tr("Check #:")), "checkNumberLabel");
    fields.amount = named(new TWTextField, "amountField");
    fields.amount->setAlignment(Qt::AlignRight);
    fields.category = named(new TWComboBox, "categoryComboBox");
    fields.transactionClass = named(new TWComboBox, "classComboBox");
    fields.memo = named(new QLineEdit, "memoField");
    fields.status = named(new QComboBox, "statusPopUp");

    auto* form = new QFormLayout;
    form->addRow(TWStrings::tr("Date:"), fields.date);
    form->addRow(TWStrings::tr("Type:"), fields.type);
    form->addRow(fields.checkNumberLabel, fields.checkNumber);
    form->addRow(TWStrings::tr("Payee:"), fields.payee);
    form->addRow(TWStrings::tr("Amount:"), fields.amount);
    form->addRow(TWStrings::tr("Category:"), fields.category);
    form->addRow(TWStrings::tr("Class:"), fields.transactionClass);
    form->addRow(TWStrings::tr("Memo:"), fields.memo);
    form->addRow(TWStrings::tr("Status:"), fields.status);

    auto button = [](const char* title, const char* name) {
        auto* b = new QPushButton(TWStrings::tr(title));
        b->setObjectName(QString::fromLatin1(name));
        // In a Qt dialog a push button is auto-default unless told otherwise, and Return could
        // then press Delete or Purge instead of OK.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* splitButton = button("Split...", "splitButton");
    QPushButton* deleteButton = button("Delete", "deleteButton");
    QPushButton* purgeButton = button("Purge", "purgeButton");
    QObject::connect(splitButton, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->split(); }));
    QObject::connect(deleteButton, &QPushButton::clicked, controller,
                     TWExceptionGuard::wrap([controller] { controller->destroy(); }));
    QObject::connect(purgeButton, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->purge(); }));
    QDialogButtonBox* buttons = TWPanelController::makeOkCancelButtons(controller);
    auto* actions = new QHBoxLayout;
    actions->addWidget(splitButton);
    actions->addWidget(deleteButton);
    actions->addWidget(purgeButton);
    actions->addStretch();
    actions->addWidget(buttons);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addLayout(actions);

    controller->setPanel(panel);
    controller->setFields(fields);
    return controller;
}
