#pragma once

#include <cstdint>
#include <optional>

#include "FeDate.h"

// A bank statement's figures as the reconciliation window receives them from an account: made
// empty and filled by its setters. Plain value.
class TLStatementDetails {
public:
    enum Status : int32_t {
        kNeverReconciled = 0,
        kReconciling = 1,       // a reconciliation is under way
        kReconciledBefore = 2,
    };

    double beginningBalance() const { return m_beginningBalance; }
    void setBeginningBalance(double value) { m_beginningBalance = value; }
    double endingBalance() const { return m_endingBalance; }
    void setEndingBalance(double value) { m_endingBalance = value; }
    std::optional<fe::Date> statementDate() const { return m_statementDate; }
    void setStatementDate(std::optional<fe::Date> date) { m_statementDate = date; }
    int32_t status() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }

private:
    double m_beginningBalance = 0.0;
    double m_endingBalance = 0.0;
    std::optional<fe::Date> m_statementDate;
    int32_t m_status = kNeverReconciled;
};
