#pragma once

#include <string>

namespace fe {

// Every path built from a name that comes from outside (a user or device name, a file name sent by
// a peer) passes through here first.
//
// A safe name is one path component: not empty, not "." and holding no '/', no ".." and no control
// character (C0, DEL or C1), at most 255 bytes.
bool isSafeFileName(const std::string& name);

// Makes a name safe while keeping it recognisable: '/' and control characters become '_', the second
// '.' of each ".." becomes '_', an empty name or "." becomes "_", and an over-long name is cut at a
// character boundary. A safe name comes back unchanged.
std::string safeFileName(const std::string& name);

}  // namespace fe
