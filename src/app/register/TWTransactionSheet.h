#pragma once

class QObject;
class TLEAccount;
class TLETransaction;

// What the register asks of the sheet that edits one transaction: the account and the transaction
// (new, never saved, or existing), then showing it. The sheet keeps neither beyond its own use;
// main thread only.
class TWTransactionSheet {
public:
    virtual ~TWTransactionSheet() = default;
    virtual void setAccount(TLEAccount* account) = 0;
    virtual void setTransaction(TLETransaction* transaction, bool isNew) = 0;
    virtual void showPanel(QObject* sender = nullptr) = 0;
};
