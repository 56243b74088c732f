/*
 * Returns the constant 0, touching no library and keeping no state.
 */
#include "TLConduitBridge.h"

int loadBridge() { return 0; }
