#pragma once

#include <string>

#include <QLineEdit>
#include <QPointer>

#include "FeMainQueue.h"
#include "TWPanelController.h"

class TWPasswordApplication;

// The Set Password sheet: the change panel (old password, new one, confirmation) when the open
// database has a password, else the set panel (new one, confirmation). OK commits the fields'
// text and then checks, in this order, the old password against the database, that the new one
// equals its confirmation and that it is a valid new password; each failure is an alert with
// "OK", the sheet stays up, nothing changes and, 0.1 s later, the field to retype takes the
// focus. When all hold, the application sets the password (re-enciphering the stored logins from
// the context the old password's check verified) and the sheet ends.
//
// The fields are cleared and the typed texts wiped whenever the sheet ends and after each
// check. Panels and fields belong to the window they were built in; the application is not
// owned. A pending focus move is cancelled when the controller goes. Main thread only.
class TWSetPasswordController : public TWPanelController {
    Q_OBJECT

public:
    static constexpr double kFocusDelay = 0.1;

    explicit TWSetPasswordController(QObject* parent = nullptr);
    ~TWSetPasswordController() override;

    // Outlets.
    void setApplication(TWPasswordApplication* application) { m_application = application; }
    TWPasswordApplication* application() const { return m_application; }
    void setChangePasswordPanel(TWPanel* panel) { m_changePasswordPanel = panel; }
    TWPanel* changePasswordPanel() const { return m_changePasswordPanel; }
    void setSetPasswordPanel(TWPanel* panel) { m_setPasswordPanel = panel; }
    TWPanel* setPasswordPanel() const { return m_setPasswordPanel; }
    void setOldPasswordField(QLineEdit* field) { m_oldPasswordField = field; }
    QLineEdit* oldPasswordField() const { return m_oldPasswordField; }
    void setSetNewPasswordField(QLineEdit* field) { m_setNewPasswordField = field; }
    QLineEdit* setNewPasswordField() const { return m_setNewPasswordField; }
    void setChangeNewPasswordField(QLineEdit* field) { m_changeNewPasswordField = field; }
    QLineEdit* changeNewPasswordField() const { return m_changeNewPasswordField; }
    // The confirmation fields of the two panels (bound to "confirmNewPassword").
    void setSetConfirmPasswordField(QLineEdit* field) { m_setConfirmPasswordField = field; }
    void setChangeConfirmPasswordField(QLineEdit* field) { m_changeConfirmPasswordField = field; }

    // The bound values ("oldPassword", "newPassword", "confirmNewPassword"), as the fields last
    // committed them.
    const std::string& oldPassword() const { return m_oldPassword; }
    const std::string& newPassword() const { return m_newPassword; }
    const std::string& confirmNewPassword() const { return m_confirmNewPassword; }
    void setOldPassword(std::string text);
    void setNewPassword(std::string text);
    void setConfirmNewPassword(std::string text);

    // The menu's Set Password: empties the values and fields, picks the panel and shows it with
    // its first field focused. Nothing without an application.
    void setOrChangePassword(QObject* sender = nullptr);
    // OK: commits the fields, then ends the sheet only when setPassword succeeds.
    void closePanel(QObject* sender = nullptr) override;
    void aboutToEnd(bool ok) override;

    // The checks and, when they pass, the application's setPassword; answers whether it was set.
    bool setPassword();
    // Empty is valid (it removes the password), one character is not, and a longer one is valid
    // when at least one of its UTF-16 units differs from the first.
    bool validateNewPassword() const;

private:
    // The panel's fields' text into the bound values (ends editing).
    void commitEditing();
    void clearValuesAndFields();
    void refuse(const char* message, QLineEdit* focus);

    TWPasswordApplication* m_application = nullptr;
    QPointer<TWPanel> m_changePasswordPanel;
    QPointer<TWPanel> m_setPasswordPanel;
    QPointer<QLineEdit> m_oldPasswordField;
    QPointer<QLineEdit> m_setNewPasswordField;
    QPointer<QLineEdit> m_changeNewPasswordField;
    QPointer<QLineEdit> m_setConfirmPasswordField;
    QPointer<QLineEdit> m_changeConfirmPasswordField;
    std::string m_newPassword;
    std::string m_confirmNewPassword;
    std::string m_oldPassword;
    fe::MainQueue::DelayedTask m_focus;
};

// Builds the two panels of the Set Password sheet on `window` and the controller (a child of
// `window`, as the panels are), and wires its buttons.
TWSetPasswordController* TWBuildSetPasswordController(QWidget* window);
