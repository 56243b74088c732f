#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Makes the database file a fresh handheld would send: the tables of schema version 19 (or the
// older 18), no records, and the device's identity in the settings table, "HHDeviceName" and
// "HHDeviceUniqueSerial" as the raw bytes of their texts (the handheld stores them without an
// archiver).
class HandheldDatabase {
public:
    // Answers false with a reason in `error` when the file cannot be made.
    static bool make(const std::string& name, const std::string& serial, int schemaVersion,
                     std::vector<uint8_t>& bytes, std::string& error);
};
