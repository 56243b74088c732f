#pragma once

#include <cstddef>
#include <string>

#include "FeValue.h"

// Wiping of secrets (passwords, bank logins, key schedules, check values) before their memory is
// given back. The writes cannot be optimised away. The string and data forms wipe the whole
// allocation, capacity included, and leave the value empty: shorter values assigned earlier may
// have left bytes past the current length.
void TLCleanse(void* bytes, size_t length);
void TLCleanse(std::string& text);
void TLCleanse(fe::Data& data);
