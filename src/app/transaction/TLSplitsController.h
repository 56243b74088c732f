#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTableView>

#include "FeDecimal.h"
#include "FeLink.h"
#include "FeValue.h"
#include "TWPanelController.h"

class TLETransaction;
class TLSplitsTableModel;
class TWEditOneTransactionController;
class TWModelDataSource;

// The split sheet: one transaction divided into up to ten splits, each an editing row (the keys of
// TLSplitAmountKey ...: amount, memo, category full name, class name), with the total of the
// splits, the transaction's total and the remainder between them, all exact decimals rounded to
// hundredths. It is shown in the place of the sheet that opened it and gives the window back when
// it ends.
//
// Two ways of ending with OK. Opened from the transaction sheet (setupWithRows), the rows and the
// total are handed back to that sheet, which applies them on its own OK; nothing is written here.
// Opened with setup (the scheduled transactions window), the rows are written to the transaction
// at once, with the total as its amount and the empty splits removed, as one SQL transaction: a
// failure leaves the file and the records as they were, is shown, and keeps the sheet up. Cancel
// changes nothing; the rows stay until the next set-up.
//
// Ownership: the transaction is held through a link while the sheet is up; the transaction sheet,
// the data sources and the widgets are outlets. Main thread only.
class TLSplitsController : public TWPanelController {
    Q_OBJECT

public:
    static constexpr int kRowCount = 10;

    explicit TLSplitsController(QObject* parent = nullptr);
    ~TLSplitsController() override;

    // Outlets.
    void setEditOneTransactionController(TWEditOneTransactionController* controller);
    void setClassesDataSource(TWModelDataSource* dataSource) { m_classesDataSource = dataSource; }
    void setCategoriesDataSource(TWModelDataSource* dataSource) { m_categoriesDataSource = dataSource; }
    TWModelDataSource* classesDataSource() const { return m_classesDataSource; }
    TWModelDataSource* categoriesDataSource() const { return m_categoriesDataSource; }
    struct Fields {
        QPointer<QTableView> table;
        QPointer<QAbstractButton> clearButton;
        QPointer<QAbstractButton> adjustButton;
        QPointer<QLabel> splitsTotal;
        QPointer<QLabel> splitsRemainder;
        QPointer<QLabel> transactionTotal;
    };
    // The table gets this sheet's rows as its model.
    void setFields(const Fields& fields);
    const Fields& fields() const { return m_fields; }

    // Writes on OK: the transaction's own splits (or, without splits, `initialRow` and nine empty
    // rows).
    void setup(TLETransaction* transaction, double amount, TWPanel* previousPanel, const fe::Dictionary& initialRow);
    // Hands back on OK: the rows given (ten, by slot).
    void setupWithRows(TLETransaction* transaction, std::vector<fe::Dictionary> rows, double amount, TWPanel* previousPanel);
    bool handsBack() const { return m_handsBack; }
    TLETransaction* transaction() const { return m_transaction.get(); }

    void setupSplitValues(std::vector<fe::Dictionary> rows);
    // Appends an empty row to `array` for each index from `first` up to `end`, not included.
    static void fillWithBlankSplitsValuesFrom(int first, int end, std::vector<fe::Dictionary>& array);
    // Recomputes the fields; with `adjust` the transaction's total becomes the splits' total.
    void updateTotals(bool adjust);
    fe::Decimal splitsTotal() const;
    fe::Decimal transactionValue() const { return m_transactionValue; }
    fe::Decimal remainder() const;
    const std::vector<fe::Dictionary>& splitValues() const { return m_splitValues; }

    // Actions.
    void adjust(QObject* sender = nullptr);
    void clear(QObject* sender = nullptr);
    void closePanel(QObject* sender = nullptr) override;
    void aboutToEnd(bool ok) override;

    // The table's rows.
    int numberOfRowsInTableView() const { return kRowCount; }
    // The row's value under the column's key; null for an empty cell.
    fe::Value objectValue(const std::string& column, int row) const;
    // Null (or an empty text) empties the cell. A cell other than the amount, in a row without an
    // amount, gives the row the remainder as its amount.
    void setObjectValue(const fe::Value& value, const std::string& column, int row);

private:
    // Writes the rows (immediate mode); answers whether they landed (a failure has been shown).
    bool saveSplits();
    void reloadTable();

    QPointer<TWEditOneTransactionController> m_editOneTransactionController;
    TWModelDataSource* m_classesDataSource = nullptr;
    TWModelDataSource* m_categoriesDataSource = nullptr;
    Fields m_fields;
    QPointer<TLSplitsTableModel> m_model;

    FeLink<TLETransaction> m_transaction;
    std::vector<fe::Dictionary> m_splitValues;
    fe::Decimal m_transactionValue;
    bool m_handsBack = false;
};

// Builds the split sheet's panel on `window` and its controller (a child of `window`), with the
// table, the total fields and the buttons wired.
TLSplitsController* TLBuildSplitsController(QWidget* window);
