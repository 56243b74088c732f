/*
 * Keeps ten rows of split values in memory, recomputes the totals as they are edited, and on
 * closing either hands the rows back to the transaction sheet or writes them to the transaction.
 * setup and setupWithRows choose between the two through m_handsBack and have to run before the
 * sheet is used. Edits arrive from the table model through setObjectValue, and the remainder is
 * derived afresh from m_splitValues and m_transactionValue rather than stored. When a write to an
 * already saved transaction fails, saveSplits puts the records back, and closePanel leaves the
 * sheet open.
 */
#include "TLSplitsController.h"

#include <exception>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "FeSqlite.h"
#include "FeWriteScope.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLRecordSnapshot.h"
#include "TLRegister.h"
#include "TLSplitsTableModel.h"
#include "TWEditOneTransactionController.h"
#include "TWExceptionGuard.h"
#include "TWPanel.h"
#include "TWStrings.h"

namespace {

// A missing key and a null both mean no amount, which isn't the same as an amount of zero:
// setObjectValue fills in only the former.
std::optional<fe::Decimal> amountOf(const fe::Dictionary& row)
{
    auto it = row.find(TLSplitAmountKey);
    if (it == row.end() || it->second.isNull()) return std::nullopt;
    return fe::Decimal::fromDouble(it->second.toDouble());
}

QString money(const fe::Decimal& value) { return QString::fromStdString(value.toFixedString(2)); }

}  // namespace

TLSplitsController::TLSplitsController(QObject* parent) : TWPanelController(parent)
{
    fillWithBlankSplitsValuesFrom(0, kRowCount, m_splitValues);
}

TLSplitsController::~TLSplitsController() = default;

void TLSplitsController::setEditOneTransactionController(TWEditOneTransactionController* controller)
{
    m_editOneTransactionController = controller;
}

void TLSplitsController::setFields(const Fields& fields)
{
    m_fields = fields;
    if (QTableView* table = m_fields.table) {
        if (!m_model) m_model = new TLSplitsTableModel(this, this);
        table->setModel(m_model);
        table->setItemDelegate(new TLSplitsCellDelegate(this, table));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        setListView(table);
    }
    if (QAbstractButton* button = m_fields.clearButton)
        connect(button, &QAbstractButton::clicked, this, TWExceptionGuard::wrap([this] { clear(); }));
    if (QAbstractButton* button = m_fields.adjustButton)
        connect(button, &QAbstractButton::clicked, this, TWExceptionGuard::wrap([this] { adjust(); }));
}

void TLSplitsController::setup(TLETransaction* transaction, double amount, TWPanel* previousPanel, const fe::Dictionary& initialRow)
{
    FE_ASSERT(transaction != nullptr, "transaction must be set");
    m_handsBack = false;
    m_transaction = transaction;
    setPreviousPanel(previousPanel);
    m_transactionValue = fe::Decimal::fromDouble(amount);
    setupSplitValues(transaction->listOfDictionariesForEditingSplits(initialRow));
    updateTotals(false);
    if (m_fields.table && m_model) m_fields.table->selectRow(0);
}

void TLSplitsController::setupWithRows(TLETransaction* transaction, std::vector<fe::Dictionary> rows, double amount,
                                       TWPanel* previousPanel)
{
    // No assertion on the transaction here: in this mode closePanel only passes the rows and the
    // total on and doesn't use it.
    m_handsBack = true;
    m_transaction = transaction;
    setPreviousPanel(previousPanel);
    m_transactionValue = fe::Decimal::fromDouble(amount);
    setupSplitValues(std::move(rows));
    updateTotals(false);
    if (m_fields.table && m_model) m_fields.table->selectRow(0);
}

void TLSplitsController::setupSplitValues(std::vector<fe::Dictionary> rows)
{
    // Makes exactly ten rows, the count the table model reports: three given rows are followed by
    // seven empty ones, and rows past the tenth are dropped.
    rows.resize(kRowCount);
    m_splitValues = std::move(rows);
    reloadTable();
}

void TLSplitsController::fillWithBlankSplitsValuesFrom(int first, int end, std::vector<fe::Dictionary>& array)
{
    for (int index = first; index < end; ++index) array.emplace_back();
}

fe::Decimal TLSplitsController::splitsTotal() const
{
    fe::Decimal total;
    for (const fe::Dictionary& row : m_splitValues)
        if (std::optional<fe::Decimal> amount = amountOf(row)) total += *amount;
    return total.rounded(2);
}

// A total of 100.00 with splits of 60.00 and 25.50 leaves 14.50; splits beyond the total make it
// negative.
fe::Decimal TLSplitsController::remainder() const { return (m_transactionValue - splitsTotal()).rounded(2); }

void TLSplitsController::updateTotals(bool adjust)
{
    const fe::Decimal total = splitsTotal();
    // Has to come before remainder() is read: with a total of 100.00 and splits of 85.50, the
    // total becomes 85.50 and the remainder shown is 0.00.
    if (adjust) m_transactionValue = total;
    if (m_fields.splitsTotal) m_fields.splitsTotal->setText(money(total));
    if (m_fields.splitsRemainder) m_fields.splitsRemainder->setText(money(remainder()));
    if (m_fields.transactionTotal) m_fields.transactionTotal->setText(money(m_transactionValue.rounded(2)));
}

void TLSplitsController::reloadTable()
{
    if (m_model) m_model->reload();
}

fe::Value TLSplitsController::objectValue(const std::string& column, int row) const
{
    if (row < 0 || row >= static_cast<int>(m_splitValues.size())) return {};
    const fe::Dictionary& values = m_splitValues[static_cast<size_t>(row)];
    auto it = values.find(column);
    return it == values.end() ? fe::Value() : it->second;
}

void TLSplitsController::setObjectValue(const fe::Value& value, const std::string& column, int row)
{
    if (row < 0 || row >= static_cast<int>(m_splitValues.size())) return;
    fe::Dictionary& values = m_splitValues[static_cast<size_t>(row)];
    const bool empty = value.isNull() || (value.string() && value.string()->empty());
    if (empty)
        values.erase(column);
    else
        values[column] = value;
    if (column == TLSplitAmountKey) {
        updateTotals(false);
        return;
    }
    // This row has no amount yet, so the remainder covers the other rows alone: with a total of
    // 100.00 and 60.00 in the first row, a memo typed into the second gives it 40.00. A remainder
    // of zero is stored as well, and the row then counts as having an amount.
    if (!amountOf(values)) {
        values[TLSplitAmountKey] = remainder().toDouble();
        updateTotals(false);
    }
}

void TLSplitsController::adjust(QObject*) { updateTotals(true); }

void TLSplitsController::clear(QObject*)
{
    // m_transactionValue stays, so the remainder becomes the whole transaction total.
    m_splitValues.clear();
    fillWithBlankSplitsValuesFrom(0, kRowCount, m_splitValues);
    updateTotals(false);
    reloadTable();
}

bool TLSplitsController::saveSplits()
{
    TLETransaction* transaction = m_transaction.get();
    // There is nothing to write to; answering true lets the sheet close.
    if (!transaction) return true;
    // The records are captured before updateSplitsFromList changes them: the transaction, its
    // splits and, for each transfer, the transaction at the other end if it has been saved.
    TLRecordSnapshot snapshot;
    snapshot.keep(transaction);
    for (TLESplit* split : transaction->splits()) {
        snapshot.keep(split);
        if (TLETransaction* twin = split->transferTransaction(); twin && !twin->newRecord()) snapshot.keep(twin);
    }
    TLRegister::AnnouncementHold hold;
    try {
        // An exception skips release() and destroys the scope before the catch block runs, so the
        // records are restored only after the write scope has ended.
        FeWriteScope scope(FeSqlite::defaultDatabase());
        transaction->updateSplitsFromList(m_splitValues);
        transaction->setAmount(m_transactionValue.toDouble());
        transaction->removeEmptySplits();
        transaction->save();
        scope.release();
    } catch (...) {
        // Held in a variable so it can be shown last, after any restoring is done.
        const std::exception_ptr failure = std::current_exception();
        // A never-saved transaction keeps its own values; only what this save added goes.
        if (!transaction->newRecord()) {
            transaction->discard();
            snapshot.restore();
        }
        TWExceptionGuard::report(failure);
        return false;
    }
    hold.release();
    return true;
}

void TLSplitsController::closePanel(QObject* sender)
{
    // Moving the current cell away commits the cell being edited.
    if (m_fields.table) m_fields.table->setCurrentIndex(QModelIndex());
    if (m_handsBack) {
        if (m_editOneTransactionController) {
            m_editOneTransactionController->setPendingSplits(m_splitValues);
            m_editOneTransactionController->setNewAmount(m_transactionValue.toDouble());
        }
    } else {
        // Returning before the base call keeps the sheet up with its rows, so the user can correct
        // them and press OK again.
        if (!saveSplits()) return;
        if (m_editOneTransactionController && m_transaction)
            m_editOneTransactionController->setNewAmount(m_transaction->amount());
    }
    TWPanelController::closePanel(sender);
}

void TLSplitsController::aboutToEnd(bool ok)
{
    // After OK the link and the rows are dropped, and blanks take their place at once because the
    // table model goes on reporting ten rows.
    if (!ok) return;
    m_transaction = nullptr;
    m_splitValues.clear();
    fillWithBlankSplitsValuesFrom(0, kRowCount, m_splitValues);
    reloadTable();
}

TLSplitsController* TLBuildSplitsController(QWidget* window)
{
    auto* controller = new TLSplitsController(window);
    controller->setObjectName(QStringLiteral("splitsController"));
    controller->setMainWindow(window);

    auto* panel = new TWPanel(window);
    panel->setObjectName(QStringLiteral("splitsPanel"));
    panel->setWindowTitle(TWStrings::tr("Split Transaction"));
    auto* table = new QTableView(panel);
    table->setObjectName(QStringLiteral("splitsTable"));
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);

    // The labels are created without a parent; they get the panel as parent when the layouts
    // holding them are added to the panel's layout.
    auto labelNamed = [](const char* name) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    QLabel* splitsTotal = labelNamed("splitsTotal");
    QLabel* splitsRemainder = labelNamed("splitsRemainder");
    QLabel* transactionTotal = labelNamed("transactionTotal");
    auto* totals = new QFormLayout;
    totals->addRow(TWStrings::tr("Splits Total:"), splitsTotal);
    totals->addRow(TWStrings::tr("Remainder:"), splitsRemainder);
    totals->addRow(TWStrings::tr("Transaction Total:"), transactionTotal);

    auto* clearButton = new QPushButton(TWStrings::tr("Clear"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    // In a dialog an auto-default button can be pressed by Return, which for this one would empty
    // the rows.
    clearButton->setAutoDefault(false);
    auto* adjustButton = new QPushButton(TWStrings::tr("Adjust"));
    adjustButton->setObjectName(QStringLiteral("adjustButton"));
    adjustButton->setAutoDefault(false);
    QDialogButtonBox* buttons = TWPanelController::makeOkCancelButtons(controller);

    auto* row = new QHBoxLayout;
    row->addWidget(clearButton);
    row->addWidget(adjustButton);
    row->addStretch();
    row->addLayout(totals);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(table, 1);
    layout->addLayout(row);
    layout->addWidget(buttons);
    panel->resize(560, 380);

    controller->setPanel(panel);
    // The order must follow the members of Fields. Both buttons share a type, and so do the three
    // labels, so a swap would still compile.
    controller->setFields({table, clearButton, adjustButton, splitsTotal, splitsRemainder, transactionTotal});
    return controller;
}
