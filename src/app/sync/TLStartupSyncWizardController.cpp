/*
 * Drives a first-run wizard whose pages sit in a stacked widget and whose step list mirrors the
 * current page. Next and Back move by index, while decisions about buttons go by the page's
 * identifier property. A completion notification can arrive on any page: it jumps to page "3",
 * stores the device's user name and marks the wizard completed. finish depends on that mark:
 * without it the application is asked to terminate, with it the document is reopened for the
 * stored name.
 */
#include "TLStartupSyncWizardController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include "FeLog.h"
#include "FeUserDefaults.h"
#include "TWInteraction.h"
#include "TWStepList.h"
#include "TWStrings.h"
#include "TWSyncApplication.h"

namespace {

constexpr char kIdentifierProperty[] = "identifier";

QFont stepFont(bool bold)
{
    QFont font = QApplication::font();
    font.setPointSize(TLStartupSyncWizardController::kStepFontSize);
    font.setBold(bold);
    return font;
}

}  // namespace

TLStartupSyncWizardController::TLStartupSyncWizardController(TWSyncApplication* application, QObject* parent)
    : QObject(parent), m_application(application)
{
    m_updateObserver = fe::NotificationCenter::defaultCenter().addObserver(
        kUpdateSyncWizardKey, nullptr, [this](const fe::Notification& n) { handleSyncWizardCompletion(n); });
}

TLStartupSyncWizardController::~TLStartupSyncWizardController() = default;

// The label's text is kept as the format for the user name, so the label must still hold its
// placeholder when it is set here.
void TLStartupSyncWizardController::setUserNameLabel(QLabel* label)
{
    m_userNameLabel = label;
    m_userNameFormat = label ? label->text() : QString();
}

void TLStartupSyncWizardController::showSyncSetupWizard()
{
    if (!m_syncWizardWindow) return;
    QWidget* window = m_syncWizardWindow;
    // The size is settled before centring, since the position is worked out from the frame's width
    // and height.
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QString TLStartupSyncWizardController::currentStepIdentifier() const
{
    if (!m_startupWizardTabView || !m_startupWizardTabView->currentWidget()) return {};
    return m_startupWizardTabView->currentWidget()->property(kIdentifierProperty).toString();
}

void TLStartupSyncWizardController::selectStep(int index)
{
    if (!m_startupWizardTabView) return;
    m_startupWizardTabView->setCurrentIndex(index);
}

// Moves one page on, wrapping at the end: with three pages, index 2 goes to (2 + 1) % 3 = 0. The
// page changes first because the button states below are chosen from the new page's identifier.
void TLStartupSyncWizardController::goNext()
{
    if (!m_startupWizardTabView || m_startupWizardTabView->count() == 0) return;
    selectStep((m_startupWizardTabView->currentIndex() + 1) % m_startupWizardTabView->count());
    const QString step = currentStepIdentifier();
    if (step == QLatin1String("3")) {
        if (m_nextButton) m_nextButton->setHidden(true);
        if (m_backButton) m_backButton->setHidden(true);
        if (m_cancelButton) m_cancelButton->setText(TWStrings::tr("Finish"));
    } else if (step == QLatin1String("2")) {
        // The step waits for the device.
        if (m_nextButton) m_nextButton->setEnabled(false);
    } else if (m_nextButton) {
        m_nextButton->setHidden(false);
    }
    updateMatrixSelection();
    if (m_backButton) m_backButton->setEnabled(true);
}

void TLStartupSyncWizardController::goBack()
{
    if (!m_startupWizardTabView || m_startupWizardTabView->count() == 0) return;
    int count = m_startupWizardTabView->count();
    // Adding count keeps the left side of % from going negative: from index 0 of three pages, (0 +
    // 3 - 1) % 3 gives 2.
    selectStep((m_startupWizardTabView->currentIndex() + count - 1) % count);
    if (m_backButton) m_backButton->setEnabled(currentStepIdentifier() != QLatin1String("1"));
    updateMatrixSelection();
    // Undoes the disabling goNext does on arriving at step "2".
    if (m_nextButton) m_nextButton->setEnabled(true);
}

void TLStartupSyncWizardController::updateMatrixSelection()
{
    if (!m_stepsMatrix) return;
    // The old cell must lose its bold font before the selection moves, as selectedCell then
    // returns the new one. The identifier doubles as the cell's tag; one that is not a number
    // converts to 0.
    if (QLabel* previous = m_stepsMatrix->selectedCell()) previous->setFont(stepFont(false));
    m_stepsMatrix->selectCellWithTag(currentStepIdentifier().toInt());
    if (QLabel* current = m_stepsMatrix->selectedCell()) current->setFont(stepFont(true));
}

// Without a user name nothing changes, so the wizard stays uncompleted and finish would still
// terminate.
void TLStartupSyncWizardController::handleSyncWizardCompletion(const fe::Notification& notification)
{
    auto entry = notification.userInfo.find(kVerginUserNameKey);
    const std::string* name = entry == notification.userInfo.end() ? nullptr : entry->second.string();
    if (!name) {
        fe::logWarning("first-run wizard: a synchronisation completed without the device's user name");
        return;
    }
    const std::string user = *name;
    if (m_nextButton) m_nextButton->setHidden(true);
    if (m_backButton) m_backButton->setHidden(true);
    if (m_cancelButton) {
        m_cancelButton->setText(TWStrings::tr("Finish"));
        // Return finishes, and the button shows it.
        m_cancelButton->setAutoDefault(true);
        m_cancelButton->setDefault(true);
        m_cancelButton->setFocus(Qt::OtherFocusReason);
    }
    fe::UserDefaults::standard().setBool(kShowSyncWizardKey, true);
    // Formatted from the interface's own text each time, so a second device's name replaces the
    // first one's.
    if (m_userNameLabel) m_userNameLabel->setText(m_userNameFormat.arg(QString::fromStdString(user)));
    // The page is found by its identifier, not by a fixed index, so the order of the pages does
    // not matter here. The step list is updated afterwards because it reads the current page.
    if (m_startupWizardTabView) {
        for (int i = 0; i < m_startupWizardTabView->count(); ++i)
            if (m_startupWizardTabView->widget(i)->property(kIdentifierProperty).toString() == QLatin1String("3"))
                selectStep(i);
    }
    updateMatrixSelection();
    m_verginUserName = user;
    m_completed = true;
}

void TLStartupSyncWizardController::finish()
{
    if (m_syncWizardWindow) m_syncWizardWindow->hide();
    if (!m_completed) {
        TWInteraction::current().terminate();
        return;
    }
    fe::UserDefaults::standard().setBool(kShowSyncWizardKey, true);
    // Reached only once handleSyncWizardCompletion has stored the name, which the reopening below
    // needs.
    fe::NotificationCenter::defaultCenter().post(kSyncWizardCompletion);
    if (m_application) m_application->reOpenDocumentFor(m_verginUserName, true);
}
