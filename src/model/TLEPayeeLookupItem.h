#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

// What the user calls a payee that a bank names in its own way. Stored in table
// payee_lookup_items.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLEPayeeLookupItem : public FeEntity<TLEPayeeLookupItem> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLEPayeeLookupItem*> payeeLookupItems() { return findAll(); }
    static std::vector<TLEPayeeLookupItem*> payeeLookupItemsWithDeleted() { return findAllWithDeleted(); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLEPayeeLookupItem*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLEPayeeLookupItem*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLEPayeeLookupItem* findFirstByName(const std::string& value) { return findFirstBy("name", value); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    // The payee text as the bank sent it.
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    // The user's name for that payee; none or empty: the bank's text.
    const std::optional<std::string>& userName() const { return m_userName; }
    void setUserName(std::optional<std::string> userName) { changeField(m_userName, std::move(userName), "userName"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }

    // The entity's rules follow here, defined in TLEPayeeLookupItemLogic.cpp.

    // How a downloaded transaction is named: its payee name and the uid of the item that named it.
    struct DownloadedPayee {
        std::string payeeName;
        std::optional<fe::Data> payeeLookupItemUid;
    };
    // Names a downloaded transaction from the payee text the bank sent. A check keeps the text and
    // gets no item. Anything else takes the first non-deleted item of that text (ASCII case
    // ignored, wildcard characters match only themselves), or a new item of that text made and
    // saved at once; it is named with the item's user name when that is not empty, else with the
    // text, and keeps the item's uid. SQL failures raise FeSqliteException.
    static DownloadedPayee nameDownloadedPayee(const std::string& bankText, bool isCheck);

private:
    friend class FeEntity<TLEPayeeLookupItem>;
    TLEPayeeLookupItem() = default;

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    std::optional<std::string> m_userName;
    int m_palmRecordId = 0;
};
