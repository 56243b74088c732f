/*
 * Runs the sheet that sets, changes or removes the database password. setOrChangePassword clears
 * earlier input, picks one of two panels and shows it; OK leads to closePanel, which copies the
 * fields into strings and lets setPassword check them. A refused check shows an alert and leaves
 * the sheet open, while success hands the new password to the application and ends the sheet.
 * Panels and fields are held as weak pointers, so they are tested before use. The builder at the
 * end makes both panels and wires them to one controller.
 */
#include "TWSetPasswordController.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TLCleanse.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWPanel.h"
#include "TWPasswordApplication.h"
#include "TWSecretText.h"
#include "TWStrings.h"

TWSetPasswordController::TWSetPasswordController(QObject* parent) : TWPanelController(parent) {}

TWSetPasswordController::~TWSetPasswordController()
{
    // Stops a delayed focus move before the strings are wiped and the members go.
    m_focus.cancel();
    TLCleanse(m_oldPassword);
    TLCleanse(m_newPassword);
    TLCleanse(m_confirmNewPassword);
}

void TWSetPasswordController::setOldPassword(std::string text)
{
    // The old text is wiped before the move assignment, which would otherwise release or reuse its
    // buffer with the characters still in it.
    TLCleanse(m_oldPassword);
    m_oldPassword = std::move(text);
}

void TWSetPasswordController::setNewPassword(std::string text)
{
    TLCleanse(m_newPassword);
    m_newPassword = std::move(text);
}

void TWSetPasswordController::setConfirmNewPassword(std::string text)
{
    TLCleanse(m_confirmNewPassword);
    m_confirmNewPassword = std::move(text);
}

void TWSetPasswordController::clearValuesAndFields()
{
    setOldPassword({});
    setNewPassword({});
    setConfirmNewPassword({});
    for (QLineEdit* field : {m_oldPasswordField.data(), m_setNewPasswordField.data(), m_changeNewPasswordField.data(),
                             m_setConfirmPasswordField.data(), m_changeConfirmPasswordField.data()})
        if (field) TWSecretText::clearField(*field);
}

void TWSetPasswordController::setOrChangePassword(QObject*)
{
    if (!m_application) return;
    // A focus move left from an earlier refusal must not pull the focus away from the field chosen
    // below.
    m_focus.cancel();
    clearValuesAndFields();
    const bool change = m_application->hasPassword();
    setPanel(change ? m_changePasswordPanel : m_setPasswordPanel);
    // Qt remembers focus set on a hidden widget and applies it when the widget is shown, so this
    // can come before showPanel.
    if (QLineEdit* first = change ? m_oldPasswordField.data() : m_setNewPasswordField.data()) first->setFocus();
    showPanel(nullptr);
}

void TWSetPasswordController::commitEditing()
{
    auto text = [](QLineEdit* field) { return field ? field->text().toStdString() : std::string(); };
    if (panel() && panel() == m_changePasswordPanel) {
        setOldPassword(text(m_oldPasswordField));
        setNewPassword(text(m_changeNewPasswordField));
        setConfirmNewPassword(text(m_changeConfirmPasswordField));
    } else {
        // The set panel has no old-password field, so m_oldPassword keeps the empty text from
        // setOrChangePassword and the check in setPassword runs on that.
        setNewPassword(text(m_setNewPasswordField));
        setConfirmNewPassword(text(m_setConfirmPasswordField));
    }
}

void TWSetPasswordController::closePanel(QObject* sender)
{
    commitEditing();
    if (setPassword()) TWPanelController::closePanel(sender);
}

// Cancel and OK must both leave nothing typed behind, hence the ignored argument.
void TWSetPasswordController::aboutToEnd(bool) { clearValuesAndFields(); }

void TWSetPasswordController::refuse(const char* message, QLineEdit* focus)
{
    TWInteraction::current().runModalAlert({TWStrings::tr(message), {}, {TWStrings::tr("OK")}});
    m_focus.cancel();
    // The field can be destroyed during the delay; the QPointer then turns null and the move is
    // skipped.
    QPointer<QLineEdit> field(focus);
    m_focus = TWExceptionGuard::postAfter(kFocusDelay, [field] {
        if (field) field->setFocus();
    });
}

bool TWSetPasswordController::setPassword()
{
    if (!m_application) return false;
    // False asks for the check without installing its context. It has to come before the
    // application's setPassword, which works from the context verified here.
    if (!m_application->checkPassword(m_oldPassword, false)) {
        refuse("Your old password is incorrect. Passwords are case-sensitive.", m_oldPasswordField);
        return false;
    }
    QLineEdit* newField = panel() && panel() == m_changePasswordPanel ? m_changeNewPasswordField.data()
                                                                       : m_setNewPasswordField.data();
    if (m_newPassword != m_confirmNewPassword) {
        refuse("Your new password doesn't match the confirm password.", newField);
        return false;
    }
    if (!validateNewPassword()) {
        refuse("Passwords must be at least 2 characters and have at least two unique characters.", newField);
        return false;
    }
    m_application->setPassword(m_newPassword);
    return true;
}

bool TWSetPasswordController::validateNewPassword() const
{
    // Compared as UTF-16 units, not bytes, so one accented letter is not taken for two characters.
    // "aa" fails, "aab" passes at i = 2, and a lone "a" does not enter the loop.
    QString units = QString::fromStdString(m_newPassword);
    bool valid = units.isEmpty();
    if (units.size() > 1)
        for (qsizetype i = 1; i < units.size() && !valid; ++i) valid = units[i] != units[0];
    // This copy holds the password too, so it is wiped before returning.
    TWSecretText::wipe(units);
    return valid;
}

namespace {

QLineEdit* secureField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// OK and Cancel of both panels go to the same controller, which tells them apart by panel().
TWPanel* makePanel(QWidget* window, TWSetPasswordController* controller, const char* name, const QString& title,
                   QFormLayout* form)
{
    auto* panel = new TWPanel(window);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setWindowTitle(title);
    QDialogButtonBox* buttons = TWPanelController::makeOkCancelButtons(controller);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(buttons);
    return panel;
}

}  // namespace

TWSetPasswordController* TWBuildSetPasswordController(QWidget* window)
{
    auto* controller = new TWSetPasswordController(window);
    controller->setObjectName(QStringLiteral("setPasswordController"));
    controller->setMainWindow(window);

    QLineEdit* oldField = secureField("oldPassword");
    QLineEdit* changeNew = secureField("changeNewPassword");
    QLineEdit* changeConfirm = secureField("changeConfirmNewPassword");
    auto* changeForm = new QFormLayout;
    changeForm->addRow(TWStrings::tr("Old password:"), oldField);
    changeForm->addRow(TWStrings::tr("New password:"), changeNew);
    changeForm->addRow(TWStrings::tr("Confirm new password:"), changeConfirm);
    TWPanel* change = makePanel(window, controller, "changePasswordPanel", TWStrings::tr("Change Password"), changeForm);

    QLineEdit* setNew = secureField("setNewPassword");
    QLineEdit* setConfirm = secureField("setConfirmNewPassword");
    auto* setForm = new QFormLayout;
    setForm->addRow(TWStrings::tr("New password:"), setNew);
    setForm->addRow(TWStrings::tr("Confirm new password:"), setConfirm);
    TWPanel* set = makePanel(window, controller, "setPasswordPanel", TWStrings::tr("Set Password"), setForm);

    controller->setChangePasswordPanel(change);
    controller->setSetPasswordPanel(set);
    controller->setOldPasswordField(oldField);
    controller->setChangeNewPasswordField(changeNew);
    controller->setChangeConfirmPasswordField(changeConfirm);
    controller->setSetNewPasswordField(setNew);
    controller->setSetConfirmPasswordField(setConfirm);
    // Each panel's delegate is the controller, which shows whichever one the database needs.
    change->setDelegate(controller);
    set->setDelegate(controller);
    return controller;
}
