/*
 * Builds the waiting window, three menus and About window that exist independently of an open
 * document. Choosing a delegate item posts its action to the main queue, while opening a menu asks
 * validateMenuItem about each tagged item, so enabling is refreshed whenever the menu is shown.
 * Slots made by addItem and makeMenu hold the application through a QPointer and do nothing once
 * it is gone. The builder creates the widgets, hands them to the application as outlets, then
 * returns them in one list.
 */
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QVBoxLayout>

#include "FeException.h"
#include "TLiPhoneSyncController.h"
#include "TWApplication.h"
#include "TWExceptionGuard.h"
#include "TWInterfaceRegistry.h"
#include "TWStrings.h"

namespace {

// Shown while the conduit synchronises (and while opening waits for its lock): the user's close
// box cannot put it away, since the application has nothing else to show until the conduit ends.
class SyncWindow : public QWidget {
public:
    SyncWindow() : QWidget(nullptr, Qt::Window) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // A spontaneous event comes from the window system, as with a click on the close box. A
        // close() call in the program is not spontaneous and is accepted, so the application can
        // still put the window away.
        if (event->spontaneous())
            event->ignore();
        else
            event->accept();
    }
};

// An item of the delegate: enabled by validateMenuItem, run from the main queue, so that what it
// closes (the main window with its menu bar) is not in the middle of handling the click.
QAction* addItem(QMenu* menu, TWApplication* application, const char* title, const char* action,
                 std::function<void(TWApplication*)> perform, const QKeySequence& shortcut = {})
{
    QAction* item = menu->addAction(TWStrings::tr(title));
    item->setObjectName(QString::fromLatin1(action));
    // The tag is what makeMenu's aboutToShow slot reads back and passes to validateMenuItem, so it
    // must be an action name that function knows, spelled the same, colon included.
    item->setProperty("twAction", QByteArray(action));
    if (!shortcut.isEmpty()) item->setShortcut(shortcut);
    // The pointer is tested when the posted task runs, because the application may be destroyed
    // between the click and that moment.
    QPointer<TWApplication> target(application);
    QObject::connect(item, &QAction::triggered, application, [target, perform] {
        TWExceptionGuard::post([target, perform] {
            if (target) perform(target);
        });
    });
    return item;
}

QMenu* makeMenu(const char* title, const char* name, TWApplication* application)
{
    auto* menu = new QMenu(TWStrings::tr(title));
    menu->setObjectName(QString::fromLatin1(name));
    QPointer<TWApplication> target(application);
    // Items are read from the menu at each showing, so those added after makeMenu returns are
    // validated too. The menu is the context object, which ends the connection together with the
    // menu the slot captures.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, target] {
        if (!target) return;
        for (QAction* item : menu->actions()) {
            const QByteArray action = item->property("twAction").toByteArray();
            // An item without the tag keeps the enabled state it already has; separators fall in
            // this group.
            if (!action.isEmpty()) item->setEnabled(target->validateMenuItem(action.toStdString()));
        }
    });
    return menu;
}

}  // namespace

TWInterfaceObjects TWBuildMainMenuInterface(QObject* owner)
{
    auto* application = qobject_cast<TWApplication*>(owner);
    // Checked before any widget is created, since everything below uses the application as slot
    // context or outlet holder.
    FE_ASSERT(application != nullptr, "the MainMenu interface needs the application as owner");

    auto* syncWindow = new SyncWindow;
    syncWindow->setObjectName(QStringLiteral("syncWindow"));
    syncWindow->setWindowTitle(TWStrings::tr("Handheld Synchronization"));
    auto* syncText = new QLabel(TWStrings::tr("Tellomar is synchronizing with your handheld. Your data opens again as soon "
                                              "as the synchronization has finished."));
    syncText->setWordWrap(true);
    auto* busy = new QProgressBar;
    // Minimum and maximum both zero make Qt show a moving busy indicator instead of a percentage,
    // as no progress figure is supplied here.
    busy->setRange(0, 0);
    auto* syncLayout = new QVBoxLayout(syncWindow);
    syncLayout->addWidget(syncText);
    syncLayout->addWidget(busy);
    syncWindow->resize(420, 120);

    QMenu* applicationMenu = makeMenu("Tellomar", "applicationMenu", application);
    addItem(applicationMenu, application, "About Tellomar", "aboutTellomar:", [](TWApplication* a) { a->aboutTellomar(); });
    applicationMenu->addSeparator();
    addItem(applicationMenu, application, "Preferences...", "showPreferences:",
            [](TWApplication* a) {
                if (a->preferencesController()) a->preferencesController()->showPanel();
            },
            QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addItem(applicationMenu, application, "Colors", "showColor:", [](TWApplication* a) { a->showColor(); });
    addItem(applicationMenu, application, "Fonts", "showFonts:", [](TWApplication* a) { a->showFonts(); });
    // The sync controller's item, hidden with its separator until the first-run wizard is done;
    // it does not depend on an open document.
    QAction* syncSeparator = applicationMenu->addSeparator();
    // Added directly instead of through addItem, so it carries no twAction tag and
    // validateMenuItem is not consulted for it.
    QAction* syncItem = applicationMenu->addAction(TWStrings::tr("Wi-Fi Sync..."));
    syncItem->setObjectName(QStringLiteral("showSyncPreferenceWindow:"));
    QObject::connect(syncItem, &QAction::triggered, application, [] {
        TWExceptionGuard::post([] {
            // The controller is looked up at the click, not captured while building, so the slot
            // follows whichever one is shared then and does nothing if there is none.
            if (TLiPhoneSyncController* controller = TLiPhoneSyncController::sharedTLiPhoneSyncController())
                controller->showSyncPreferenceWindow();
        });
    });
    // Hands over the item and its separator together so both can be hidden as one. With no shared
    // controller at this point, both simply stay visible.
    if (TLiPhoneSyncController* controller = TLiPhoneSyncController::sharedTLiPhoneSyncController())
        controller->setIPhoneSyncMenuItem(syncItem, syncSeparator);
    applicationMenu->addSeparator();
    addItem(applicationMenu, application, "Tellomar Help", "showHelp:", [](TWApplication* a) { a->showHelp(); },
            QKeySequence(QKeySequence::HelpContents));
    addItem(applicationMenu, application, "Close Main Window", "openCloseMainWindow:",
            [](TWApplication* a) { a->openCloseMainWindow(); });

    // Starts without items; it is passed to the application as an outlet further down.
    QMenu* userMenu = makeMenu("Users", "userMenu", application);

    QMenu* debugMenu = makeMenu("Debug", "debugMenu", application);
    addItem(debugMenu, application, "Enter Sync Mode", "enterSyncMode:", [](TWApplication* a) { a->enterSyncMode(); });
    addItem(debugMenu, application, "Exit Sync Mode", "exitSyncMode:", [](TWApplication* a) { a->exitSyncMode(); });
    debugMenu->addSeparator();
    addItem(debugMenu, application, "View Database", "viewDatabase:", [](TWApplication* a) { a->viewDatabase(); });

    auto* about = new QWidget(nullptr, Qt::Window);
    about->setObjectName(QStringLiteral("aboutPanel"));
    about->setWindowTitle(TWStrings::tr("About Tellomar"));
    auto* name = new QLabel(QStringLiteral("Tellomar Desktop"));
    QFont bold = name->font();
    bold.setBold(true);
    // Sized relative to the default font, so a 10 point default gives a 14 point name.
    bold.setPointSize(bold.pointSize() + 4);
    name->setFont(bold);
    // The text keeps its %1 placeholder here; the label goes to setAboutPanel with its window so
    // that the application can reach it.
    auto* version = new QLabel(TWStrings::tr("Version %1"));
    version->setObjectName(QStringLiteral("versionNumber"));
    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->addWidget(name, 0, Qt::AlignHCenter);
    aboutLayout->addWidget(version, 0, Qt::AlignHCenter);
    aboutLayout->addWidget(new QLabel(TWStrings::tr("Your accounts, at your desk and on your handheld.")), 0, Qt::AlignHCenter);

    application->setSyncWindow(syncWindow);
    application->setApplicationMenu(applicationMenu);
    application->setUserMenu(userMenu);
    application->setDebugMenu(debugMenu);
    application->setAboutPanel(about, version);

    // Only the parentless objects are listed. Labels, layouts, the progress bar and the menu
    // actions belong to these and are deleted with them, so listing them as well would invite a
    // second deletion.
    TWInterfaceObjects objects;
    objects.objects = {syncWindow, applicationMenu, userMenu, debugMenu, about};
    return objects;
}
