/*
 * Asks for a user's password and reports the outcome to the application. askForPassword fills and
 * shows the window; ok checks the typed text and, if it is right, hides the window and delivers
 * the password through a delayed task, while cancel delivers nullopt at once. The task is held in
 * m_finish, so a newer outcome or the controller's destruction drops one still waiting. The window
 * class builds the widgets and wires them to the controller, which is its child.
 */
#include "TLEnterPasswordController.h"

#include <memory>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "TLCleanse.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWInterfaceRegistry.h"
#include "TWPasswordApplication.h"
#include "TWSecretText.h"
#include "TWStrings.h"

TLEnterPasswordController::TLEnterPasswordController(QObject* parent) : QObject(parent) {}

TLEnterPasswordController::~TLEnterPasswordController() { m_finish.cancel(); }

void TLEnterPasswordController::clearField()
{
    if (m_passwordField) TWSecretText::clearField(*m_passwordField);
}

void TLEnterPasswordController::askForPassword(bool switching, const std::string& user)
{
    // Text left from an earlier request must not show up under another user.
    clearField();
    m_switching = switching;
    if (m_palmUsersPopup) {
        // Refilling the list changes the current index several times; the blocker keeps those
        // steps from reaching slots connected to the popup.
        QSignalBlocker block(m_palmUsersPopup);
        m_palmUsersPopup->clear();
        if (m_application)
            for (const std::string& name : m_application->palmUsers()) m_palmUsersPopup->addItem(QString::fromStdString(name));
        // With Ann and Bob listed, "Bob" selects index 1. A user who is not listed gives -1, which
        // leaves nothing selected and makes selectedUser return an empty string.
        m_palmUsersPopup->setCurrentIndex(m_palmUsersPopup->findText(QString::fromStdString(user), Qt::MatchExactly));
        // While switching, the user has already been chosen, so the popup only displays the name.
        m_palmUsersPopup->setEnabled(!switching);
    }
    if (!m_panel) return;
    m_panel->adjustSize();
    m_panel->show();
    // Centred once shown, when the frame's size is known.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_panel->frameGeometry();
        // A 400 by 200 frame on an available area of 1920 by 1080 starting at 0,0 has its top left
        // corner moved to 760,440.
        frame.moveCenter(screen->availableGeometry().center());
        m_panel->move(frame.topLeft());
    }
    m_panel->raise();
    m_panel->activateWindow();
    if (m_passwordField) m_passwordField->setFocus();
}

std::string TLEnterPasswordController::selectedUser() const
{
    return m_palmUsersPopup ? m_palmUsersPopup->currentText().toStdString() : std::string();
}

std::string TLEnterPasswordController::password() const
{
    return m_passwordField ? m_passwordField->text().toStdString() : std::string();
}

void TLEnterPasswordController::ok()
{
    if (!m_application) return;
    // Shared ownership lets the check below and the delayed task use the same secret, and lets the
    // field be emptied before the check. A wrong password therefore leaves an empty field in a
    // window that is still open for another try.
    auto typed = std::make_shared<TWSecretText>(password());
    clearField();
    if (!m_application->checkPassword(selectedUser(), typed->text())) {
        TWInteraction::current().runModalAlert(
            {TWStrings::tr("Your password is incorrect. Passwords are case-sensitive."), {}, {TWStrings::tr("OK")}});
        return;
    }
    m_accepted = true;
    if (m_panel) m_panel->hide();
    m_finish.cancel();
    // The task can outlive neither check: it tests that the controller still exists and that it
    // still has an application before delivering anything.
    QPointer<TLEnterPasswordController> self(this);
    // The secret lives in the task only, and is wiped when the task runs or is dropped.
    m_finish = TWExceptionGuard::postAfter(kFinishDelay, [self, typed] {
        if (!self || !self->m_application) return;
        // finishOpeningWithPassword takes an optional string, which needs a separate copy of the
        // secret; that copy is wiped once the call returns.
        std::optional<std::string> accepted(typed->text());
        self->m_application->finishOpeningWithPassword(accepted);
        TLCleanse(*accepted);
    });
}

void TLEnterPasswordController::cancel()
{
    m_accepted = false;
    clearField();
    if (m_panel) m_panel->hide();
    // Drops a password accepted moments earlier, so it cannot arrive after the nullopt sent below.
    // The nullopt is what sets Cancel apart from an empty password.
    m_finish.cancel();
    if (m_application) m_application->finishOpeningWithPassword(std::nullopt);
}

TLEnterPasswordWindow::TLEnterPasswordWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("enterPasswordWindow"));
    setWindowTitle(TWStrings::tr("Enter Password"));
    m_controller = new TLEnterPasswordController(this);
    m_controller->setObjectName(QStringLiteral("enterPasswordController"));

    auto* popup = new QComboBox;
    popup->setObjectName(QStringLiteral("palmUsersPopup"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("passwordField"));
    field->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(TWStrings::tr("User:"), popup);
    form->addRow(TWStrings::tr("Password:"), field);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(TWStrings::tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QPushButton* cancel = buttons->addButton(TWStrings::tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    TLEnterPasswordController* controller = m_controller;
    connect(ok, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->ok(); }));
    // Qt triggers a default button on Return only inside a QDialog. This window is a plain
    // QWidget, so Return in the field needs its own connection.
    connect(field, &QLineEdit::returnPressed, controller, TWExceptionGuard::wrap([controller] { controller->ok(); }));
    connect(cancel, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->cancel(); }));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(TWStrings::tr("This database is protected by a password.")));
    layout->addLayout(form);
    layout->addWidget(buttons);

    m_controller->setPasswordField(field);
    m_controller->setPalmUsersPopup(popup);
    m_controller->setPanel(this);
}

void TLEnterPasswordWindow::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel; the controller hides the window itself.
    event->ignore();
    // A close request for a window that is already hidden must not report a second cancellation to
    // the application.
    if (!isVisible()) return;
    TLEnterPasswordController* controller = m_controller;
    TWExceptionGuard::run([controller] { controller->cancel(); });
}

TWInterfaceObjects TWBuildEnterPasswordInterface(QObject* owner)
{
    // An owner that is not a widget yields a null parent, making this a top-level window that the
    // owner does not delete through Qt's parent chain.
    auto* window = new TLEnterPasswordWindow(qobject_cast<QWidget*>(owner));
    // Without an application, ok does nothing and cancel merely clears the field and hides the
    // window.
    if (auto* application = dynamic_cast<TWPasswordApplication*>(owner)) window->controller()->setApplication(application);
    return TWInterfaceObjects{{window, window->controller()}};
}
