/*
 * Checks how a document guards its password and the stored bank logins that depend on it. Each
 * test opens a new seeded file, then compares the context held in memory with two stored things:
 * the crib setting and the login of one account, read back through a chosen context. A password
 * may be set only after a successful check of the old one. The last test runs the same steps
 * through the sheet, whose application forwards its password calls to the document.
 */
#include <QLineEdit>
#include <QWidget>

#include "TLDatabasePassword.h"
#include "TLDesktopDocument.h"
#include "TLDocumentTestSupport.h"
#include "TLEAccount.h"
#include "TLESetting.h"
#include "TLOnlineLogin.h"
#include "TWPanel.h"
#include "TWPasswordApplication.h"
#include "TWSetPasswordController.h"

namespace {

// The application as far as the Set Password sheet needs it: the open database's methods are the
// document's.
class DocumentPasswords : public TWPasswordApplication {
public:
    // Only a reference is kept, so the document has to outlive this object.
    explicit DocumentPasswords(TLDesktopDocument& document) : m_document(document) {}
    // Every pair of user and password is refused here; the overload with the flag is the one that
    // reaches the document.
    bool checkPassword(const std::string&, const std::string&) override { return false; }
    bool hasPassword() override { return m_document.hasPassword(); }
    bool checkPassword(const std::string& password, bool updateContext) override
    {
        return m_document.checkPassword(password, updateContext);
    }
    void setPassword(const std::string& password) override { m_document.setPassword(password); }
    void finishOpeningWithPassword(const std::optional<std::string>&) override {}
    std::vector<std::string> palmUsers() override { return {}; }

private:
    TLDesktopDocument& m_document;
};

class TLDesktopDocumentPasswordTest : public TLDocumentTest {
protected:
    void SetUp() override
    {
        TLDocumentTest::SetUp();
        open();
        // Seeding happens inside open(), so the account list can be relied on to have a first
        // entry only from here on.
        account = document->accounts().front();
    }
    std::optional<fe::Data> storedCrib() const { return TLESetting::valueForName(TLDatabasePassword::kPasswordCribName); }
    // The bank password the account's stored login gives with a context.
    std::string bankPassword(const TLBlowfishContextPtr& context) const
    {
        // A null context is allowed: the customer id is still readable and the password part is
        // empty, as in "customer/".
        std::optional<TLOnlineLogin> login = account->login(context);
        return login ? login->login() + "/" + login->password() : "no login";
    }

    TLEAccount* account = nullptr;
};

TEST_F(TLDesktopDocumentPasswordTest, OnlyAMatchingPasswordInstallsAContext)
{
    EXPECT_FALSE(document->hasPassword());
    // Without a password the empty string matches, yet no context is installed even though the
    // flag asks for one.
    EXPECT_TRUE(document->checkPassword("", true));
    EXPECT_EQ(nullptr, document->blowfishContext());
    EXPECT_FALSE(document->checkPassword("anything", true));

    // This check permits the next line to set a password. Its flag is false, so it verifies
    // without touching the context.
    ASSERT_TRUE(document->checkPassword("", false));
    document->setPassword("Secret");
    EXPECT_TRUE(document->hasPassword());
    ASSERT_NE(nullptr, document->blowfishContext());
    EXPECT_EQ(TLDatabasePassword::cribForContext(*document->blowfishContext()), storedCrib());

    TLBlowfishContextPtr installed = document->blowfishContext();
    // The comparison is case-sensitive, and a failed check keeps the installed context even with
    // the flag set.
    EXPECT_FALSE(document->checkPassword("secret", true));
    EXPECT_FALSE(document->checkPassword("", true));
    EXPECT_EQ(installed, document->blowfishContext());
    // A match with false only verifies, so the pointer stays the same. A match with true installs
    // a newly made context: another object that still fits the crib.
    EXPECT_TRUE(document->checkPassword("Secret", false));
    EXPECT_EQ(installed, document->blowfishContext());
    EXPECT_TRUE(document->checkPassword("Secret", true));
    EXPECT_NE(installed, document->blowfishContext());
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(document->blowfishContext(), storedCrib()));
}

TEST_F(TLDesktopDocumentPasswordTest, SettingAPasswordNeedsAVerifiedOldOne)
{
    // Even a file without a password needs the check first, and a check that failed does not count
    // as one.
    EXPECT_THROW(document->setPassword("Secret"), fe::InternalInconsistency);
    ASSERT_FALSE(document->checkPassword("wrong", false));
    EXPECT_THROW(document->setPassword("Secret"), fe::InternalInconsistency);
    EXPECT_FALSE(document->hasPassword());
}

TEST_F(TLDesktopDocumentPasswordTest, ReplacingTheContextReEnciphersTheLoginsOnlyWhenAsked)
{
    // Stored with no context, the login keeps the customer id but not the password, so the later
    // switch has only "customer/" to carry over.
    account->setLogin(TLOnlineLogin("customer", "bank-pw"), nullptr);
    account->save();
    TLBlowfishContextPtr first = TLBlowfishContext::create("one");
    document->setBlowfishContext(first, true);
    EXPECT_EQ("customer/", bankPassword(first));

    account->setLogin(TLOnlineLogin("customer", "bank-pw"), first);
    account->save();
    TLBlowfishContextPtr second = TLBlowfishContext::create("two");
    // With false the context is swapped and the login stays enciphered under the first one, so
    // that is the one that still reads it.
    document->setBlowfishContext(second, false);
    EXPECT_EQ(second, document->blowfishContext());
    EXPECT_EQ("customer/bank-pw", bankPassword(first));
    // The context the login is stored under goes back in place before the switch that
    // re-enciphers, which must be able to read the old value.
    document->setBlowfishContext(first);
    document->setBlowfishContext(second, true);
    EXPECT_EQ("customer/bank-pw", bankPassword(second));
    // Installing the context already in use must leave the stored bytes as they are, so the raw
    // data is compared and not the decoded login.
    const fe::Data stored = account->onlineLogin().value();
    document->setBlowfishContext(second, true);
    EXPECT_EQ(stored, account->onlineLogin());
}

TEST_F(TLDesktopDocumentPasswordTest, TheSetPasswordSheetSetsTheCribAndReEnciphersTheLogins)
{
    QWidget window;
    window.show();
    TWSetPasswordController* sheet = TWBuildSetPasswordController(&window);
    DocumentPasswords application(*document);
    sheet->setApplication(&application);
    auto type = [&](const char* name, const char* text) { window.findChild<QLineEdit*>(name)->setText(text); };

    // A first password, and a login stored under it.
    sheet->setOrChangePassword();
    type("setNewPassword", "Secret");
    type("setConfirmNewPassword", "Secret");
    sheet->closePanel();
    ASSERT_TRUE(document->hasPassword());
    TLBlowfishContextPtr first = document->blowfishContext();
    ASSERT_TRUE(TLDatabasePassword::contextMatchesCrib(first, storedCrib()));
    account->setLogin(TLOnlineLogin("customer", "bank-pw"), first);
    account->save();

    // A wrong old password changes nothing.
    sheet->setOrChangePassword();
    // Once a password exists the same call brings up the panel that also asks for the old one.
    EXPECT_EQ(sheet->changePasswordPanel(), sheet->panel());
    type("oldPassword", "secret");
    type("changeNewPassword", "Better");
    type("changeConfirmNewPassword", "Better");
    sheet->closePanel();
    EXPECT_TRUE(sheet->changePasswordPanel()->isVisible());
    EXPECT_EQ(first, document->blowfishContext());
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(first, storedCrib()));

    // Only the old password is typed again: the refused attempt left the panel open with "Better"
    // in both new fields.
    type("oldPassword", "Secret");
    sheet->closePanel();
    EXPECT_FALSE(sheet->changePasswordPanel()->isVisible());
    TLBlowfishContextPtr second = document->blowfishContext();
    ASSERT_NE(first, second);
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(second, storedCrib()));
    EXPECT_EQ("customer/bank-pw", bankPassword(second));
    // The row holds it too.
    const std::vector<std::string> rows =
        tl::test::rowsOf(*document->database(), "SELECT length(online_login) FROM accounts WHERE identifier = " +
                                                    std::to_string(account->identifier()));
    EXPECT_EQ(std::vector<std::string>{"80"}, rows);

    // An empty new password removes it; the login keeps only its customer id.
    sheet->setOrChangePassword();
    // Both new fields are left empty, which asks for removal once the old password has been
    // verified.
    type("oldPassword", "Better");
    sheet->closePanel();
    EXPECT_FALSE(document->hasPassword());
    EXPECT_EQ(nullptr, document->blowfishContext());
    EXPECT_EQ("customer/", bankPassword(nullptr));
    // The one alert comes from the wrong old password; setting, changing and removing raise none.
    EXPECT_EQ(1u, m_seam->alerts().size());
}

}  // namespace
