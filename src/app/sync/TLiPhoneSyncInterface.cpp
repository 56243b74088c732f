/*
 * Builds the two top-level widgets of the Wi-Fi sync interface, the sync window and the modal
 * progress panel, in one pass. The controller passed as owner receives each widget it later drives
 * through its setters, and clicks in the two mode groups come back to it as syncModeChanged and
 * syncDefaultChanged. The returned list names only the two top-level widgets, since their children
 * go with them.
 */
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include "FeException.h"
#include "TLDesktopDocument.h"
#include "TLiPhoneSyncController.h"
#include "TWExceptionGuard.h"
#include "TWInterfaceRegistry.h"
#include "TWStrings.h"

namespace {

// One choice of the three sync modes, its cells tagged 0 to 2.
QButtonGroup* addModeMatrix(QWidget* window, QVBoxLayout* layout, const char* title, const QString& name)
{
    auto* box = new QGroupBox(TWStrings::tr(title));
    auto* boxLayout = new QVBoxLayout(box);
    // A button group is no widget and no layout adopts it, so the window is made its parent;
    // otherwise nothing would delete it.
    auto* matrix = new QButtonGroup(window);
    matrix->setObjectName(name);
    const char* cells[] = {"Merge the handheld's data with the desktop's", "The handheld's data replaces the desktop's",
                           "The desktop's data replaces the handheld's"};
    for (int tag = 0; tag < 3; ++tag) {
        auto* cell = new QRadioButton(TWStrings::tr(cells[tag]));
        // The id is the index into cells, so the order of the texts must stay that of syncMode: id
        // 2 is "The desktop's data replaces the handheld's".
        matrix->addButton(cell, tag);
        boxLayout->addWidget(cell);
    }
    layout->addWidget(box);
    return matrix;
}

}  // namespace

TWInterfaceObjects TWBuildIPhoneSyncInterface(QObject* owner)
{
    auto* controller = qobject_cast<TLiPhoneSyncController*>(owner);
    // The cast gives null both for a null owner and for an object of another class, so this one
    // check covers both before the first use.
    FE_ASSERT(controller != nullptr, "the iPhoneSync interface needs the sync controller as owner");

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("iPhoneSyncWindow"));
    window->setWindowTitle(TWStrings::tr("Wi-Fi Sync"));
    window->setProperty(TLDesktopDocument::kKeepOpenProperty, true);
    auto* layout = new QVBoxLayout(window);
    auto* address = new QLabel(TWStrings::tr("Desktop IP Address - %@"));
    address->setObjectName(QStringLiteral("ipAddress"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(address);
    layout->addWidget(new QLabel(TWStrings::tr("Type this address into the handheld, then start the sync there.")));
    QButtonGroup* once = addModeMatrix(window, layout, "Next sync only", QStringLiteral("syncModeMatrix"));
    QButtonGroup* always = addModeMatrix(window, layout, "Every sync", QStringLiteral("syncDefaultMatrix"));
    QPointer<TLiPhoneSyncController> target(controller);
    // Qt emits idClicked when a button is clicked, not when code calls setChecked, so showing a
    // stored mode in the group does not report a new choice.
    QObject::connect(once, &QButtonGroup::idClicked, controller, TWExceptionGuard::wrap([target] {
                         if (target) target->syncModeChanged();
                     }));
    QObject::connect(always, &QButtonGroup::idClicked, controller, TWExceptionGuard::wrap([target] {
                         if (target) target->syncDefaultChanged();
                     }));

    auto* panel = new QWidget(nullptr, Qt::Dialog);
    panel->setObjectName(QStringLiteral("iPhoneSyncPanel"));
    panel->setWindowTitle(TWStrings::tr("Syncing with the handheld"));
    panel->setProperty(TLDesktopDocument::kKeepOpenProperty, true);
    // While the panel is shown, Qt blocks input to the application's other windows.
    panel->setWindowModality(Qt::ApplicationModal);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("syncStatusText"));
    status->setMinimumWidth(320);
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("iphoneSyncProgress"));
    // A range of 0 to 1 gives an ordinary bar; 0 to 0 would make Qt show the moving busy
    // indicator.
    progress->setRange(0, 1);
    progress->setTextVisible(false);
    panelLayout->addWidget(status);
    panelLayout->addWidget(progress);

    controller->setSyncWindow(window);
    controller->setSyncModeMatrix(once);
    controller->setSyncDefaultMatrix(always);
    controller->setIpAddress(address);
    controller->setIPhoneSyncPanel(panel);
    controller->setSyncStatusText(status);
    controller->setIphoneSyncProgress(progress);

    TWInterfaceObjects objects;
    objects.objects = {window, panel};
    return objects;
}
