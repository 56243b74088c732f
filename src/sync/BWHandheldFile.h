#pragma once

#include <optional>
#include <string>

// The check a file received from a handheld passes before anything of it is used: read through a
// read-only connection of its own (defensive, nothing written or created), it must be a sound
// SQLite file (integrity check), of schema version 18 or 19, with the twelve tables and every
// column the merge reads, and name its device: the settings "HHDeviceName" and
// "HHDeviceUniqueSerial", raw bytes, present, not empty and valid UTF-8, each (and the folder and
// file names made of them) one safe path component.
//
// Stateless; the calling thread's own connection. Never throws: a file that fails answers none
// with the reason.
class BWHandheldFile {
public:
    struct Identity {
        // The device user's name ("HHDeviceName") and the device's serial ("HHDeviceUniqueSerial").
        std::string name;
        std::string serial;
    };

    static constexpr const char kDeviceNameKey[] = "HHDeviceName";
    static constexpr const char kDeviceSerialKey[] = "HHDeviceUniqueSerial";

    static std::optional<Identity> check(const std::string& path, std::string* reason = nullptr);
};
