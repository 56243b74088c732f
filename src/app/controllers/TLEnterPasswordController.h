#pragma once

#include <optional>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "FeMainQueue.h"

class TWPasswordApplication;

// The password window shown when a database with a password is opened: an ordinary window (not
// a sheet; often the only one on screen) with the users popup and a secure field. OK checks the
// password against the chosen user's database: a wrong one is refused with an alert and the
// window stays (no limit on attempts); a right one hides the window and reaches the application's
// finishOpeningWithPassword 0.1 s later. Cancel hides it and reaches the application at once,
// with no password. When switching users the chosen user is fixed (the popup is disabled).
//
// The field is cleared and the typed text wiped after every use. The window and the application
// are not owned; a delayed end is cancelled when the controller goes. Main thread only.
class TLEnterPasswordController : public QObject {
    Q_OBJECT

public:
    static constexpr double kFinishDelay = 0.1;

    explicit TLEnterPasswordController(QObject* parent = nullptr);
    ~TLEnterPasswordController() override;

    // Outlets.
    void setPasswordField(QLineEdit* field) { m_passwordField = field; }
    QLineEdit* passwordField() const { return m_passwordField; }
    void setPalmUsersPopup(QComboBox* popup) { m_palmUsersPopup = popup; }
    QComboBox* palmUsersPopup() const { return m_palmUsersPopup; }
    void setPanel(QWidget* panel) { m_panel = panel; }
    QWidget* panel() const { return m_panel; }
    void setApplication(TWPasswordApplication* application) { m_application = application; }
    TWPasswordApplication* application() const { return m_application; }

    // Clears the field, fills the popup from palmUsers and selects `user` in it, centres the
    // window and brings it to the front as the key window.
    void askForPassword(bool switching, const std::string& user);
    // The title of the popup's selected item.
    std::string selectedUser() const;
    // The field's text.
    std::string password() const;
    // How the last use ended: accepted with a right password, or cancelled.
    bool didEnterPassword() const { return m_accepted; }
    bool isSwitching() const { return m_switching; }

    // Actions.
    void ok();
    void cancel();

private:
    void clearField();

    QPointer<QLineEdit> m_passwordField;
    QPointer<QComboBox> m_palmUsersPopup;
    QPointer<QWidget> m_panel;
    TWPasswordApplication* m_application = nullptr;
    bool m_accepted = false;
    bool m_switching = false;
    fe::MainQueue::DelayedTask m_finish;
};

// The password window as the application's interface makes it: a top-level window whose close
// box cancels, with the controller as its child (deleted with it).
class TLEnterPasswordWindow : public QWidget {
    Q_OBJECT

public:
    explicit TLEnterPasswordWindow(QWidget* parent = nullptr);
    TLEnterPasswordController* controller() const { return m_controller; }

protected:
    void closeEvent(class QCloseEvent* event) override;

private:
    TLEnterPasswordController* m_controller;
};

// Builds the "EnterPassword" interface: the window (first) and its controller, which takes the
// owner as its application when the owner is a TWPasswordApplication.
struct TWInterfaceObjects;
TWInterfaceObjects TWBuildEnterPasswordInterface(QObject* owner);
