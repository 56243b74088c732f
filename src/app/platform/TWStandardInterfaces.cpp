#include "TWInterfaceRegistry.h"

void TWRegisterStandardInterfaces(TWInterfaceRegistry& registry)
{
}
