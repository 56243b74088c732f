#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

// A financial institution of the online-banking directory, with the OFX sign-on details and
// the cached profile of its server. Stored in table financial_institutes; no UID.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLEFinancialInstitute : public FeEntity<TLEFinancialInstitute> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLEFinancialInstitute*> financialInstitutes() { return findAll(); }
    static std::vector<TLEFinancialInstitute*> financialInstitutesWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLEFinancialInstitute*> findAllByIUid(int value) { return findAllBy("iUid", value); }
    static std::vector<TLEFinancialInstitute*> findAllWithDeletedByIUid(int value) { return findAllWithDeletedBy("iUid", value); }
    static TLEFinancialInstitute* findFirstByIUid(int value) { return findFirstBy("iUid", value); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLEFinancialInstitute*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLEFinancialInstitute*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLEFinancialInstitute* findFirstByName(const std::string& value) { return findFirstBy("name", value); }

    // The institution's number in the directory (an account's fiUid).
    int iUid() const { return m_iUid; }
    void setIUid(int iUid) { changeField(m_iUid, iUid, "iUid"); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    const std::optional<fe::Date>& lastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(std::optional<fe::Date> lastUpdate) { changeField(m_lastUpdate, std::move(lastUpdate), "lastUpdate"); }
    const std::optional<fe::Date>& lastProfileUpdate() const { return m_lastProfileUpdate; }
    void setLastProfileUpdate(std::optional<fe::Date> lastProfileUpdate) { changeField(m_lastProfileUpdate, std::move(lastProfileUpdate), "lastProfileUpdate"); }
    // The version of the details held.
    int infoVersion() const { return m_infoVersion; }
    void setInfoVersion(int infoVersion) { changeField(m_infoVersion, infoVersion, "infoVersion"); }
    // The address of the institution's OFX server.
    const std::optional<std::string>& url() const { return m_url; }
    void setUrl(std::optional<std::string> url) { changeField(m_url, std::move(url), "url"); }
    const std::optional<std::string>& org() const { return m_org; }
    void setOrg(std::optional<std::string> org) { changeField(m_org, std::move(org), "org"); }
    const std::optional<std::string>& fid() const { return m_fid; }
    void setFid(std::optional<std::string> fid) { changeField(m_fid, std::move(fid), "fid"); }
    const std::optional<std::string>& appId() const { return m_appId; }
    void setAppId(std::optional<std::string> appId) { changeField(m_appId, std::move(appId), "appId"); }
    const std::optional<std::string>& appVer() const { return m_appVer; }
    void setAppVer(std::optional<std::string> appVer) { changeField(m_appVer, std::move(appVer), "appVer"); }
    // The text of its last OFX profile response.
    const std::optional<std::string>& profile() const { return m_profile; }
    void setProfile(std::optional<std::string> profile) { changeField(m_profile, std::move(profile), "profile"); }

    // Negative, zero or positive as this record sorts before, with or after `other` (text ignoring case, none dates first).
    int compareByName(const TLEFinancialInstitute& other) const { return compareByKey("name", other); }

    // The entity's rules follow here, defined in TLEFinancialInstituteLogic.cpp.

    // The directory's change number held by this database (the int setting "changeNumber"); 0 when
    // the directory has never been downloaded into it.
    static int changeNumber();
    static void setChangeNumber(int changeNumber);

private:
    friend class FeEntity<TLEFinancialInstitute>;
    TLEFinancialInstitute() = default;

    int m_iUid = 0;
    std::optional<std::string> m_name;
    std::optional<fe::Date> m_lastUpdate;
    std::optional<fe::Date> m_lastProfileUpdate;
    int m_infoVersion = 0;
    std::optional<std::string> m_url;
    std::optional<std::string> m_org;
    std::optional<std::string> m_fid;
    std::optional<std::string> m_appId;
    std::optional<std::string> m_appVer;
    std::optional<std::string> m_profile;
};
