#include "TLEnterPasswordController.h"
#include "TLStartupSyncWizardController.h"
#include "TLMainWindow.h"
#include "TWInterfaceRegistry.h"
#include "TWPreferencesController.h"

void TWRegisterStandardInterfaces(TWInterfaceRegistry& registry)
{
    registry.registerBuilder("Preferences", TWBuildPreferencesInterface);
    registry.registerBuilder("EnterPassword", TWBuildEnterPasswordInterface);
    registry.registerBuilder("SyncWizard", TWBuildSyncWizardInterface);
    registry.registerBuilder("TLDesktopDocument", TWBuildDesktopDocumentInterface);
}
