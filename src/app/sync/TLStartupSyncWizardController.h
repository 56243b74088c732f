#pragma once

#include <string>

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include "FeNotificationCenter.h"
#include "TWStepList.h"

class TWSyncApplication;

// The first-run wizard: three steps that tell the user to start the handheld companion and
// synchronise over Wi-Fi, wait for the first device's synchronisation, and show that device's
// user. It moves to the last step by itself when "TLUpdateSyncWizardKey" arrives (from whichever
// step is shown), and from then on "TLShowSyncWizardKey" is YES: the wizard is not shown again,
// even when the application quits before Finish.
//
// The Cancel button turns into Finish at the last step. Whether it finishes or cancels is decided
// by that completion, never by its title: cancelling quits the application; finishing posts
// "TLSyncWizardCompletion" and asks the application to open the device user's database with a
// password check.
//
// The outlets belong to the "SyncWizard" interface, whose objects the application owns; the
// controller observes the default notification centre while it lives. Main thread only.
class TLStartupSyncWizardController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kShowSyncWizardKey = "TLShowSyncWizardKey";
    static constexpr const char* kUpdateSyncWizardKey = "TLUpdateSyncWizardKey";
    static constexpr const char* kSyncWizardCompletion = "TLSyncWizardCompletion";
    // The user-information key of "TLUpdateSyncWizardKey": the device's user name.
    static constexpr const char* kVerginUserNameKey = "iPhone user name at vergin sync";
    static constexpr int kStepFontSize = 12;

    explicit TLStartupSyncWizardController(TWSyncApplication* application, QObject* parent = nullptr);
    ~TLStartupSyncWizardController() override;

    // Outlets. The tab view's pages carry their identifiers ("1", "2", "3") in the property
    // "identifier"; the steps' cells are tagged 1 to 3. Setting the label keeps its text as the
    // format of the user's name (one "%1").
    void setSyncWizardWindow(QWidget* window) { m_syncWizardWindow = window; }
    QWidget* syncWizardWindow() const { return m_syncWizardWindow; }
    void setStartupWizardTabView(QStackedWidget* tabView) { m_startupWizardTabView = tabView; }
    QStackedWidget* startupWizardTabView() const { return m_startupWizardTabView; }
    void setStepsMatrix(TWStepList* matrix) { m_stepsMatrix = matrix; }
    TWStepList* stepsMatrix() const { return m_stepsMatrix; }
    void setNextButton(QPushButton* button) { m_nextButton = button; }
    QPushButton* nextButton() const { return m_nextButton; }
    void setBackButton(QPushButton* button) { m_backButton = button; }
    QPushButton* backButton() const { return m_backButton; }
    void setCancelButton(QPushButton* button) { m_cancelButton = button; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    void setUserNameLabel(QLabel* label);
    QLabel* userNameLabel() const { return m_userNameLabel; }

    // Centres the window and brings it to the front.
    void showSyncSetupWizard();

    // Actions.
    void goNext();
    void goBack();
    // The Cancel button, which becomes Finish.
    void finish();

    void updateMatrixSelection();
    void handleSyncWizardCompletion(const fe::Notification& notification);

    // The identifier of the page shown ("1" to "3"); empty without a tab view.
    QString currentStepIdentifier() const;
    bool isCompleted() const { return m_completed; }
    const std::string& verginUserName() const { return m_verginUserName; }

private:
    void selectStep(int index);

    TWSyncApplication* m_application;
    QPointer<QWidget> m_syncWizardWindow;
    QPointer<QStackedWidget> m_startupWizardTabView;
    QPointer<TWStepList> m_stepsMatrix;
    QPointer<QPushButton> m_nextButton;
    QPointer<QPushButton> m_backButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QLabel> m_userNameLabel;
    QString m_userNameFormat;
    std::string m_verginUserName;
    bool m_completed = false;
    fe::ObserverToken m_updateObserver;
};

// Builds the "SyncWizard" interface for its owner, a TLStartupSyncWizardController (an
// assertion otherwise): the window (first, without a parent: the caller owns it), whose close box
// does what the Cancel (or Finish) button does.
struct TWInterfaceObjects;
TWInterfaceObjects TWBuildSyncWizardInterface(QObject* owner);
