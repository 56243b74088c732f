/*
 * Builds the first-run wizard's window in code and connects it to its controller. Each page of the
 * stack carries an identifier, and the step list beside it has cells tagged with the same numbers,
 * so both can be moved together. Clicks and the user's close box all end in the controller's
 * goBack, goNext or finish; the widgets decide nothing themselves. The outlets are handed over
 * only once the widgets exist, and the first selection update comes after them because it works on
 * those outlets.
 */
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "FeException.h"
#include "TLDesktopDocument.h"
#include "TLStartupSyncWizardController.h"
#include "TWExceptionGuard.h"
#include "TWInterfaceRegistry.h"
#include "TWStepList.h"
#include "TWStrings.h"

namespace {

// The wizard's window. The user's close box does what the Cancel (or Finish) button does, since
// nothing else is on screen; a close that the program asks for (closing every window on a user
// switch, say) leaves it alone.
class SyncWizardWindow : public QWidget {
public:
    // The controller is held weakly: the window has an owner of its own and may still get a close
    // event when the controller is gone.
    explicit SyncWizardWindow(TLStartupSyncWizardController* controller) : m_controller(controller) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Ignored in every case, so Qt never hides the window by itself. After a click on the
        // close box, finish decides what happens; a close() from the program is not spontaneous
        // and returns with the window still up.
        event->ignore();
        if (!event->spontaneous() || !m_controller) return;
        TLStartupSyncWizardController* controller = m_controller;
        TWExceptionGuard::run([controller] { controller->finish(); });
    }

private:
    QPointer<TLStartupSyncWizardController> m_controller;
};

// The page has no parent yet and belongs to the stack once addWidget takes it; heading and body
// become the page's children through its layout. The body's stretch of 1 gives it all spare
// height, which keeps the heading at the top.
QWidget* makePage(const QString& identifier, const QString& heading, QLabel* body)
{
    auto* page = new QWidget;
    // The controller tells the steps apart by this property and not by the stack's index, which
    // starts at 0: the page at index 0 is step "1".
    page->setProperty("identifier", identifier);
    page->setObjectName(QStringLiteral("step") + identifier);
    auto* title = new QLabel(heading);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 3);
    title->setFont(font);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(body, 1);
    return page;
}

QPushButton* makeButton(const QString& title, const QString& name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TWInterfaceObjects TWBuildSyncWizardInterface(QObject* owner)
{
    auto* controller = qobject_cast<TLStartupSyncWizardController*>(owner);
    FE_ASSERT(controller != nullptr, "the SyncWizard interface needs its controller as owner");

    auto* window = new SyncWizardWindow(controller);
    window->setObjectName(QStringLiteral("syncWizardWindow"));
    window->setProperty(TLDesktopDocument::kKeepOpenProperty, true);
    window->setWindowTitle(TWStrings::tr("Welcome to Tellomar Desktop"));

    auto* steps = new TWStepList;
    steps->setObjectName(QStringLiteral("stepsMatrix"));
    // The tags must stay equal to the page identifiers below: cell 2 belongs to page "2".
    steps->addCell(TWStrings::tr("Introduction"), 1);
    steps->addCell(TWStrings::tr("Synchronize"), 2);
    steps->addCell(TWStrings::tr("Done"), 3);

    auto* tabs = new QStackedWidget;
    tabs->setObjectName(QStringLiteral("startupWizardTabView"));
    tabs->addWidget(makePage(
        QStringLiteral("1"), TWStrings::tr("Your data comes from your handheld"),
        new QLabel(TWStrings::tr("Tellomar Desktop works on the data that Tellomar keeps on your handheld. Before you "
                                 "start, install Tellomar on the handheld and connect it to the same Wi-Fi network "
                                 "as this computer."))));
    tabs->addWidget(makePage(
        QStringLiteral("2"), TWStrings::tr("Synchronize over Wi-Fi"),
        new QLabel(TWStrings::tr("Start Tellomar on the handheld and choose to synchronize with this computer over "
                                 "Wi-Fi. If the handheld does not find the computer by itself, enter the computer's "
                                 "address there by hand.\n\nThis window moves on by itself as soon as the first "
                                 "synchronization has finished."))));
    // This text is a format. setUserNameLabel keeps it, "%1" included, so a translation must hold
    // "%1" once and the text must be set before the label is handed over.
    auto* userName = new QLabel(TWStrings::tr("The data of %1 has arrived from the handheld. Press Finish to open it."));
    userName->setObjectName(QStringLiteral("userNameLabel"));
    tabs->addWidget(makePage(QStringLiteral("3"), TWStrings::tr("Synchronization complete"), userName));

    QPushButton* back = makeButton(TWStrings::tr("Back"), QStringLiteral("back"));
    // The wizard opens on the first page, which has nothing before it.
    back->setEnabled(false);
    QPushButton* next = makeButton(TWStrings::tr("Next"), QStringLiteral("next"));
    next->setDefault(true);
    QPushButton* cancel = makeButton(TWStrings::tr("Cancel"), QStringLiteral("cancel"));
    // Passing the controller as context ends the connection when it is destroyed, so the captured
    // raw pointer is not used after that. The wrapper is there because an exception must not
    // travel through Qt's signal dispatch.
    QObject::connect(back, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->goBack(); }));
    QObject::connect(next, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->goNext(); }));
    QObject::connect(cancel, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->finish(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);

    auto* right = new QVBoxLayout;
    right->addWidget(tabs, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(window);
    layout->addWidget(steps);
    layout->addLayout(right, 1);
    window->resize(560, 320);

    controller->setSyncWizardWindow(window);
    controller->setStartupWizardTabView(tabs);
    controller->setStepsMatrix(steps);
    controller->setNextButton(next);
    controller->setBackButton(back);
    controller->setCancelButton(cancel);
    controller->setUserNameLabel(userName);
    controller->updateMatrixSelection();

    TWInterfaceObjects objects;
    // Only the window is listed. The other widgets are its descendants through the layouts and are
    // deleted with it; listing one of them too would delete it twice.
    objects.objects.push_back(window);
    return objects;
}
