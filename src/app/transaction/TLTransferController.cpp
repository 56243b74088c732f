/*
 * Moves an amount between two accounts from a small sheet. Showing it runs a fresh set-up: the
 * current moment becomes the date, both popups are refilled and two different accounts are
 * proposed where possible. The getters read the widgets when asked, while the date lives in the
 * controller so that its time of day survives. OK commits the typed amount, reads both accounts,
 * writes through the source account and ends the sheet after the write has succeeded.
 */
#include "TLTransferController.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "FeCalendar.h"
#include "FeUnicode.h"
#include "TLEAccount.h"
#include "TLRegister.h"
#include "TWAccountsController.h"
#include "TWCurrencyFormatter.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWMetaTypes.h"
#include "TWPanel.h"
#include "TWStrings.h"

TLTransferController::TLTransferController(QObject* parent) : TWPanelController(parent) {}

TLTransferController::~TLTransferController() = default;

void TLTransferController::setAccountsController(TWAccountsController* controller) { m_accountsController = controller; }

void TLTransferController::setFields(const Fields& fields)
{
    m_fields = fields;
    // Qt emits activated for a user's choice and not for setCurrentIndex, so code that selects an
    // account must call fromAccountSelectionChanged itself, as setup does.
    if (QComboBox* from = m_fields.fromAccountPopUp)
        connect(from, &QComboBox::activated, this, TWExceptionGuard::wrap([this] { fromAccountSelectionChanged(); }));
    if (QDateEdit* picker = m_fields.datePicker) {
        picker->setCalendarPopup(true);
        connect(picker, &QDateEdit::dateChanged, this, [this](const QDate& day) {
            if (!day.isValid()) return;
            // The picker knows only days. Hour, minute and second come from the old date and the
            // fraction is added back: 3 March 14:30:05.25 with 9 March picked becomes 9 March
            // 14:30:05.25.
            const fe::LocalDateTime old = fe::Calendar::localFields(m_date);
            const double fraction = m_date.sinceReference() - std::floor(m_date.sinceReference());
            m_date = fe::Calendar::dateFromLocal(day.year(), day.month(), day.day(), old.hour, old.minute, old.second)
                         .addingSeconds(fraction);
        });
    }
}

// Looks the stored identifier up among the present accounts, so an account that has gone since the
// popup was filled gives null. No selection gives null too.
TLEAccount* TLTransferController::accountOf(const QComboBox* popup)
{
    if (!popup || popup->currentIndex() < 0) return nullptr;
    bool ok = false;
    const qlonglong identifier = popup->currentData().toLongLong(&ok);
    if (!ok) return nullptr;
    for (TLEAccount* account : TLEAccount::accounts())
        if (account->identifier() == identifier) return account;
    return nullptr;
}

void TLTransferController::fillPopup(QComboBox* popup)
{
    if (!popup) return;
    std::vector<TLEAccount*> accounts = TLEAccount::accounts();
    // Accounts whose names compare equal keep the order accounts() gave them; a missing name sorts
    // as an empty one.
    std::stable_sort(accounts.begin(), accounts.end(), [](const TLEAccount* a, const TLEAccount* b) {
        return fe::compareIgnoringCase(a->name().value_or(""), b->name().value_or("")) < 0;
    });
    QSignalBlocker block(popup);
    popup->clear();
    for (const TLEAccount* account : accounts)
        popup->addItem(QString::fromStdString(account->name().value_or("")), QVariant::fromValue<qlonglong>(account->identifier()));
}

void TLTransferController::selectAccount(QComboBox* popup, const TLEAccount* account)
{
    if (!popup || !account) return;
    QSignalBlocker block(popup);
    // The identifier must be wrapped as the same type fillPopup stored. An account that is not
    // listed gives index -1, which leaves the popup without a selection.
    popup->setCurrentIndex(popup->findData(QVariant::fromValue<qlonglong>(account->identifier())));
}

void TLTransferController::setup()
{
    m_date = fe::Date::now();
    if (QDateEdit* picker = m_fields.datePicker) {
        QSignalBlocker block(picker);
        const fe::LocalDateTime local = fe::Calendar::localFields(m_date);
        picker->setDate(QDate(local.year, local.month, local.day));
    }
    fillPopup(m_fields.fromAccountPopUp);
    fillPopup(m_fields.toAccountPopUp);
    TLEAccount* selected = m_accountsController ? m_accountsController->selectedAccount() : nullptr;
    const std::vector<TLEAccount*> accounts = TLEAccount::accounts();
    // Without a selected account the first one in accounts() order is taken, which need not be the
    // first by name.
    if (!selected && !accounts.empty()) selected = accounts.front();
    selectAccount(m_fields.fromAccountPopUp, selected);
    // Proposes the first account that is not the source: with A, B and C and B selected, A. A lone
    // account ends up on both sides, which closePanel refuses.
    TLEAccount* other = selected;
    for (TLEAccount* account : accounts)
        if (account != selected) {
            other = account;
            break;
        }
    selectAccount(m_fields.toAccountPopUp, other);
    // Runs before the amount is zeroed: text left in the field from a cancelled sheet may be
    // committed here, and the zero then replaces it.
    fromAccountSelectionChanged();
    if (TWTextField* amount = m_fields.amountField) amount->setObjectValue(QVariant::fromValue(fe::Decimal(0)));
    if (QCheckBox* cleared = m_fields.clearedCheckbox) cleared->setChecked(false);
}

void TLTransferController::showPanel(QObject* sender)
{
    setup();
    TWPanelController::showPanel(sender);
}

void TLTransferController::fromAccountSelectionChanged()
{
    TWTextField* amount = m_fields.amountField;
    TLEAccount* from = accountOf(m_fields.fromAccountPopUp);
    if (!amount || !from) return;
    // The amount typed so far stays; only its format follows the account.
    if (amount->isModified()) emit amount->editingFinished();
    amount->setFormatter(TWCurrencyFormatter::forCurrency(from->currency()));
}

TLEAccount* TLTransferController::fromAccount() const { return accountOf(m_fields.fromAccountPopUp); }

TLEAccount* TLTransferController::toAccount() const { return accountOf(m_fields.toAccountPopUp); }

fe::Date TLTransferController::date() const { return m_date; }

double TLTransferController::amount() const
{
    // A missing field or a value that is not a decimal counts as zero.
    if (!m_fields.amountField) return 0.0;
    std::optional<fe::Decimal> value = TWDecimalFromVariant(m_fields.amountField->objectValue());
    return value ? value->toDouble() : 0.0;
}

int TLTransferController::status() const { return m_fields.clearedCheckbox && m_fields.clearedCheckbox->isChecked() ? 1 : 0; }

void TLTransferController::closePanel(QObject* sender)
{
    // amount() reads the field's value and not its text, so an edit still in progress has to be
    // committed first.
    if (TWTextField* field = m_fields.amountField; field && field->isModified()) emit field->editingFinished();
    TLEAccount* from = fromAccount();
    TLEAccount* to = toAccount();
    // A side without an account ends in the same alert as two equal sides.
    if (!from || !to || from == to) {
        TWInteraction::current().runModalAlert(
            {TWStrings::tr("You can't transfer to and from the same account."), {}, {TWStrings::tr("OK")}});
        return;
    }
    TLRegister::AnnouncementHold hold;
    try {
        from->transferTo(to, m_date, amount(), TWStrings::tr("Transfer").toStdString(), status());
    } catch (...) {
        // transferTo leaves neither side behind, in the file or in memory.
        TWExceptionGuard::report(std::current_exception());
        return;
    }
    // Reached after a successful write, so listeners hear of both sides together and before the
    // sheet ends.
    hold.release();
    TWPanelController::closePanel(sender);
}

TLTransferController* TLBuildTransferController(QWidget* window, TWAccountsController* accounts)
{
    auto* controller = new TLTransferController(window);
    controller->setObjectName(QStringLiteral("transferController"));
    controller->setMainWindow(window);
    controller->setAccountsController(accounts);

    auto* panel = new TWPanel(window);
    panel->setObjectName(QStringLiteral("transferPanel"));
    panel->setWindowTitle(TWStrings::tr("Transfer"));
    auto* date = new QDateEdit;
    date->setObjectName(QStringLiteral("transferDate"));
    auto* from = new QComboBox;
    from->setObjectName(QStringLiteral("fromAccountPopUp"));
    auto* to = new QComboBox;
    to->setObjectName(QStringLiteral("toAccountPopUp"));
    auto* amount = new TWTextField;
    amount->setObjectName(QStringLiteral("transferAmount"));
    amount->setAlignment(Qt::AlignRight);
    auto* cleared = new QCheckBox(TWStrings::tr("Cleared"));
    cleared->setObjectName(QStringLiteral("clearedCheckbox"));
    auto* form = new QFormLayout;
    form->addRow(TWStrings::tr("Date:"), date);
    form->addRow(TWStrings::tr("From:"), from);
    form->addRow(TWStrings::tr("To:"), to);
    form->addRow(TWStrings::tr("Amount:"), amount);
    form->addRow(QString(), cleared);

    QDialogButtonBox* buttons = TWPanelController::makeOkCancelButtons(controller);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(buttons);

    controller->setPanel(panel);
    // The values follow the declaration order of Fields. Both popups have the same type, so
    // swapping them would compile and reverse the transfer.
    controller->setFields({date, from, to, amount, cleared});
    return controller;
}
