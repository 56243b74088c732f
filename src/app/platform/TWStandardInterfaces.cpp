/*
 * Ties interface names to the functions that build them, so a registry can go from a name to its
 * builder. The names are lookup keys: changing one here means changing it wherever that interface
 * is requested.
 */
#include "TLEnterPasswordController.h"
#include "TLMainWindow.h"
#include "TLStartupSyncWizardController.h"
#include "TLiPhoneSyncController.h"
#include "TWApplication.h"
#include "TWInterfaceRegistry.h"
#include "TWPreferencesController.h"

void TWRegisterStandardInterfaces(TWInterfaceRegistry& registry)
{
    registry.registerBuilder("Preferences", TWBuildPreferencesInterface);
    registry.registerBuilder("EnterPassword", TWBuildEnterPasswordInterface);
    registry.registerBuilder("SyncWizard", TWBuildSyncWizardInterface);
    registry.registerBuilder("TLDesktopDocument", TWBuildDesktopDocumentInterface);
    registry.registerBuilder("MainMenu", TWBuildMainMenuInterface);
    registry.registerBuilder("iPhoneSync", TWBuildIPhoneSyncInterface);
}
