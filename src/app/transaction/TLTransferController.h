#pragma once

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPointer>

#include "FeDate.h"
#include "TWPanelController.h"
#include "TWTextField.h"

class TLEAccount;
class TWAccountsController;

// The transfer sheet: an amount moved from one account to another on a date, as a withdrawal and
// its twin deposit (TLEAccount::transferTo), cleared on both sides when the box is ticked. The
// popups list the accounts by name and carry each account's identifier as item data, so that two
// accounts of the same name are never confused. The sheet is set up afresh every time it is shown.
//
// OK refuses the same account on both sides (an alert; the sheet stays up). Otherwise the transfer
// is written, as one SQL transaction, before the sheet ends: when it fails, nothing of it exists in
// the file or in memory, the failure is shown and the sheet stays up. Cancel does nothing.
//
// The accounts controller and the widgets are outlets, not owned. Main thread only.
class TLTransferController : public TWPanelController {
    Q_OBJECT

public:
    explicit TLTransferController(QObject* parent = nullptr);
    ~TLTransferController() override;

    // Outlets.
    void setAccountsController(TWAccountsController* controller);
    struct Fields {
        QPointer<QDateEdit> datePicker;
        QPointer<QComboBox> fromAccountPopUp;
        QPointer<QComboBox> toAccountPopUp;
        QPointer<TWTextField> amountField;
        QPointer<QCheckBox> clearedCheckbox;
    };
    void setFields(const Fields& fields);
    const Fields& fields() const { return m_fields; }

    void setup();
    void showPanel(QObject* sender = nullptr) override;
    // OK: the transfer is written first; the sheet ends only when it landed.
    void closePanel(QObject* sender = nullptr) override;
    // The from popup changed: the amount's format follows its account's currency.
    void fromAccountSelectionChanged();

    // What the sheet holds.
    TLEAccount* fromAccount() const;
    TLEAccount* toAccount() const;
    fe::Date date() const;
    double amount() const;
    int status() const;

private:
    static TLEAccount* accountOf(const QComboBox* popup);
    static void fillPopup(QComboBox* popup);
    static void selectAccount(QComboBox* popup, const TLEAccount* account);

    QPointer<TWAccountsController> m_accountsController;
    Fields m_fields;
    // The moment set-up chose; a day picked keeps its time of day.
    fe::Date m_date;
};

// Builds the transfer sheet's panel on `window` and its controller (a child of `window`).
TLTransferController* TLBuildTransferController(QWidget* window, TWAccountsController* accounts);
