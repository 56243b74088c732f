#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "FeDate.h"
#include "FeLink.h"
#include "FeObservable.h"
#include "FeValue.h"
#include "TLCurrencyTarget.h"
#include "TWComboBox.h"
#include "TWPanelController.h"
#include "TWTextField.h"
#include "TWTransactionSheet.h"

class TLDesktopDocument;
class TLEAccount;
class TLECurrency;
class TLETransaction;
class TLSplitsController;
class TWCategoriesDataSource;
class TWClassesDataSource;
class TWPayeesDataSource;

// The sheet that edits one transaction of the register: set up with an account and a transaction
// (new, never saved, or existing), it works on its own copies of the fields (the working values,
// observable under their keys) and writes them only on OK.
//
// Typing a payee into a transaction whose payee was empty fills the fields from that payee's
// memorized transaction; its splits, like the rows handed back by the split sheet, stay pending
// in the sheet (category and class then show the split marker and are disabled) and reach the
// transaction only on OK. A check type in a checking account proposes the account's next check
// number. OK is one SQL transaction: the transaction with its splits and twins, the account's last
// check number and the payee's memorized copy. When it fails the file is left as it was, the
// records are brought back to what they held before the OK, the failure is shown and the sheet
// stays up. Cancel writes nothing, and a new transaction cancelled leaves nothing behind.
//
// Ownership: the document, the split sheet and the widgets are outlets, not owned (the widgets
// belong to the panel); the combo boxes' data sources are owned; the account and the transaction
// are held through links between set-up and the end of the sheet. Main thread only. Actions stop
// their exceptions at the edge and show them.
class TWEditOneTransactionController : public TWPanelController,
                                       public TWTransactionSheet,
                                       public fe::Observable,
                                       public TLCurrencyTarget {
    Q_OBJECT

public:
    explicit TWEditOneTransactionController(QObject* parent = nullptr);
    ~TWEditOneTransactionController() override;

    // Outlets.
    void setDocument(TLDesktopDocument* document);
    TLDesktopDocument* document() const;
    void setSplitsController(TLSplitsController* controller);
    TLSplitsController* splitsController() const;
    // The combo boxes' data sources, owned (the split sheet's cells use the same ones).
    void setPayeesDataSource(std::unique_ptr<TWPayeesDataSource> dataSource);
    void setCategoriesDataSource(std::unique_ptr<TWCategoriesDataSource> dataSource);
    void setClassesDataSource(std::unique_ptr<TWClassesDataSource> dataSource);
    TWPayeesDataSource* payeesDataSource() const { return m_payeesDataSource.get(); }
    TWCategoriesDataSource* categoriesDataSource() const { return m_categoriesDataSource.get(); }
    TWClassesDataSource* classesDataSource() const { return m_classesDataSource.get(); }
    struct Fields {
        QPointer<TWComboBox> payee;
        QPointer<QComboBox> type;
        QPointer<QDateEdit> date;
        QPointer<QLineEdit> checkNumber;
        QPointer<QLabel> checkNumberLabel;
        QPointer<TWTextField> amount;
        QPointer<TWComboBox> category;
        QPointer<TWComboBox> transactionClass;
        QPointer<QLineEdit> memo;
        QPointer<QComboBox> status;
    };
    // Connects the fields: each shows its working value and gives back what the user edits.
    void setFields(const Fields& fields);
    const Fields& fields() const { return m_fields; }

    // Set-up, in this order, then showPanel (TWTransactionSheet).
    void setAccount(TLEAccount* account) override;
    void setTransaction(TLETransaction* transaction, bool isNew) override;
    void showPanel(QObject* sender = nullptr) override { TWPanelController::showPanel(sender); }
    TLEAccount* account() const { return m_account.get(); }
    TLETransaction* currentTransaction() const { return m_currentTransaction.get(); }
    bool isNew() const { return m_isNew; }

    // The working values. Texts are none when empty.
    const std::optional<std::string>& payeeName() const { return m_payeeName; }
    // Fills from the payee's memorized transaction when the previous name was empty.
    void setPayeeName(std::optional<std::string> name);
    const std::optional<std::string>& type() const { return m_type; }
    // The check-number field follows; a check type in a checking account without a number gets the
    // account's next one.
    void setType(std::optional<std::string> name);
    const std::optional<fe::Date>& date() const { return m_date; }
    void setDate(std::optional<fe::Date> date);
    double amount() const { return m_amount; }
    // A typed amount: the base amount is no longer the calculator's.
    void setAmount(double amount);
    // The split sheet's total (always announced).
    void setNewAmount(double amount);
    const std::optional<std::string>& category() const { return m_category; }
    void setCategory(std::optional<std::string> fullName);
    const std::optional<std::string>& transactionClass() const { return m_transactionClass; }
    void setTransactionClass(std::optional<std::string> name);
    const std::optional<std::string>& memo() const { return m_memo; }
    void setMemo(std::optional<std::string> memo);
    int status() const { return m_status; }
    void setStatus(int status);
    const std::optional<int>& checkNumber() const { return m_checkNumber; }
    void setCheckNumber(std::optional<int> number);
    void setCheckNumberInt(int number) { setCheckNumber(number); }
    double originalAmount() const { return m_originalAmount; }
    TLECurrency* originalCurrency() const { return m_originalCurrency.get(); }
    // Whether the original amount and currency are the calculator's answer.
    bool originalFromCalculator() const { return m_originalFromCalculator; }
    // The split rows waiting for OK (ten rows by slot), none when the transaction's own splits stand.
    const std::optional<std::vector<fe::Dictionary>>& pendingSplits() const { return m_pendingSplits; }
    // The split sheet hands its rows back.
    void setPendingSplits(std::vector<fe::Dictionary> rows);
    bool categoryAndClassEnabled() const { return m_categoryAndClassEnabled; }
    bool payeeEnabled() const { return m_payeeEnabled; }
    bool checkNumberShown() const { return m_checkNumberShown; }

    // TLCurrencyTarget: the amount becomes the converted one; currency and original amount are kept
    // as the calculator's.
    void setOriginalCurrency(TLECurrency* currency, double originalAmount, double targetAmount) override;

    // Actions.
    void split(QObject* sender = nullptr);
    void destroy(QObject* sender = nullptr);
    void purge(QObject* sender = nullptr);
    // OK: the fields' edits are taken, then the values are written; the sheet ends only when they
    // landed (or when the transaction is a split-transfer twin, which is never written here).
    void closePanel(QObject* sender = nullptr) override;
    void aboutToEnd(bool ok) override;
    // The split sheet gave the window back.
    void aboutToSwitch() override;

    // Steps, public for the tests.
    void setupForTransaction();
    void updateCheckNumberFields();
    void updateClassAndCategory();
    fe::Dictionary dictionaryForInitialSplit() const;
    bool isTransactionModified();
    // The split-transfer guard: YES (and, when modified, the message) for the twin of a split transfer.
    bool putUpSplitTranferAlert();
    void applyCurrentValuesToSingleTransaction(TLETransaction* transaction, const std::optional<std::string>& typeName);
    // Writes everything as one SQL transaction; answers whether it landed (a failure has been shown).
    bool applyCurrentValuesToTransaction();
    void autoFill();
    // Takes what the fields hold (the panel ends editing).
    void commitEditing();

    static std::string splitMarker();

private:
    void changed(const char* key);
    void refreshField(const std::string& key);
    void refreshFields();
    void forgetAccount();
    void forgetCurrentTransaction();
    // Delete and Purge: asks `question`, confirmed by `action`; on yes ends the sheet and answers
    // the saved transaction to act on, or null (declined, none, or never saved).
    FeLink<TLETransaction> confirmAndEndForRemoval(const QString& question, const QString& action);
    static bool rowsHaveSplits(const std::vector<fe::Dictionary>& rows);
    void setCategoryAndClassEnabled(bool enabled);

    QPointer<TLDesktopDocument> m_document;
    QPointer<TLSplitsController> m_splitsController;
    std::unique_ptr<TWPayeesDataSource> m_payeesDataSource;
    std::unique_ptr<TWCategoriesDataSource> m_categoriesDataSource;
    std::unique_ptr<TWClassesDataSource> m_classesDataSource;
    Fields m_fields;

    FeLink<TLETransaction> m_currentTransaction;
    FeLink<TLEAccount> m_account;
    bool m_isNew = false;

    std::optional<std::string> m_payeeName;
    std::optional<std::string> m_type;
    std::optional<fe::Date> m_date;
    double m_amount = 0.0;
    double m_originalAmount = 0.0;
    FeLink<TLECurrency> m_originalCurrency;
    bool m_originalFromCalculator = false;
    std::optional<std::string> m_category;
    std::optional<std::string> m_transactionClass;
    std::optional<std::string> m_memo;
    int m_status = 0;
    std::optional<int> m_checkNumber;
    std::optional<std::vector<fe::Dictionary>> m_pendingSplits;

    bool m_categoryAndClassEnabled = true;
    bool m_payeeEnabled = true;
    bool m_checkNumberShown = false;
    // The amount field was typed into since it last showed the working amount.
    bool m_amountTyped = false;
    bool m_refreshing = false;
};

// Builds the transaction sheet and the split sheet on `window` (their controllers are children of
// the window, as the panels are), with the data sources and the buttons wired.
TWEditOneTransactionController* TWBuildEditOneTransactionController(QWidget* window, TLDesktopDocument* document);
