#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "FeDate.h"
#include "FeSqlite.h"
#include "ModelTestSupport.h"
#include "TLDocumentTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLEPayee.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLTransferChecker.h"

// Base of the sheet tests: a new file opened as the document (with the default accounts, types,
// classes and categories), a plain window for the sheets, a manual clock, and what the tests
// compare: the whole file as text and the transfer checker's report, which every case must also
// pass when it ends.
class TLSheetTest : public TLDocumentTest {
protected:
    void SetUp() override
    {
        TLDocumentTest::SetUp();
        m_clock = std::make_unique<fe::ScopedManualClock>(fe::Date::fromReference(800000000.0));
        open();
        window = new QMainWindow;
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override
    {
        // Whatever a case did, the file's transfers must still hold together.
        if (document && document->database()) {
            EXPECT_EQ("", transferFaults());
        }
        delete window;
        window = nullptr;
        TLDocumentTest::TearDown();
        m_clock.reset();
    }

    static TLEAccount* account(const std::string& name)
    {
        TLEAccount* found = TLEAccount::findFirstByName(name);
        EXPECT_NE(nullptr, found) << name;
        return found;
    }
    // Every row of every table, in row order: equal texts are equal files.
    std::string fileContents() const
    {
        FeSqlite& db = *document->database();
        std::string out;
        for (const std::string& table :
             tl::test::rowsOf(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
            out += "[" + table + "]\n";
            for (const std::string& row : tl::test::rowsOf(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid"))
                out += row + "\n";
        }
        return out;
    }
    std::string transferFaults() const { return TLTransferChecker::report(*document->database()); }
    int registerRows(const TLEAccount* account) const
    {
        return count("SELECT COUNT(*) FROM transactions WHERE kind = 0 AND deleted = 0 AND account_id = " +
                     std::to_string(account->identifier()));
    }
    // A saved register transaction of `account`, memorized by its payee.
    TLETransaction* memorized(TLEAccount* account, const std::string& payee, double amount, const std::string& category,
                              const std::string& transactionClass, const std::string& memo, const std::string& type = "Withdrawal")
    {
        TLETransaction* transaction = account->createTransaction();
        transaction->setPayeeName(payee);
        transaction->setAmount(amount);
        transaction->setMemo(memo);
        transaction->setType(TLETransactionType::findFirstByName(type));
        if (!category.empty()) transaction->setCategoryAndAdjustTransfer(TLECategory::findOrCreateByFullName(category));
        if (!transactionClass.empty()) transaction->setTransactionClass(TLEClass::findOrCreateByName(transactionClass));
        transaction->save();
        TLEPayee::findOrCreateByName(payee)->memorize(transaction);
        return transaction;
    }
    // A trigger that fails every insert into `table` (or only those `when` allows) from now on.
    void failInserts(const std::string& table, const std::string& when = "1")
    {
        document->database()->execute("CREATE TEMP TRIGGER fail_" + table + " BEFORE INSERT ON main." + table +
                                      " WHEN " + when + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }

    QMainWindow* window = nullptr;
    std::unique_ptr<fe::ScopedManualClock> m_clock;
};
