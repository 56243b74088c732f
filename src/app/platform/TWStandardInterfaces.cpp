#include "TLEnterPasswordController.h"
#include "TWInterfaceRegistry.h"
#include "TWPreferencesController.h"

void TWRegisterStandardInterfaces(TWInterfaceRegistry& registry)
{
    registry.registerBuilder("Preferences", TWBuildPreferencesInterface);
    registry.registerBuilder("EnterPassword", TWBuildEnterPasswordInterface);
}
