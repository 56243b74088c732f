#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "TempFolder.h"

// Makes `database` the default connection for the scope and clears the slot afterwards.
class ScopedDefaultDatabase {
public:
    explicit ScopedDefaultDatabase(std::shared_ptr<FeSqlite> database);
    ~ScopedDefaultDatabase();
    ScopedDefaultDatabase(const ScopedDefaultDatabase&) = delete;
    ScopedDefaultDatabase& operator=(const ScopedDefaultDatabase&) = delete;
};

// Records every notification of one centre as "name" or "name:<label>" where the label names the
// object (the tag given for it, or "class"/"?" otherwise).
class NotificationRecorder {
public:
    explicit NotificationRecorder(fe::NotificationCenter& center, const void* classObject = nullptr);
    void label(const void* object, std::string name);
    std::string joined() const;
    std::vector<std::string> events;

private:
    fe::ObserverToken m_token;
    const void* m_classObject;
    std::vector<std::pair<const void*, std::string>> m_labels;
};

// Answers how many rows SQLite changed on the connection since the last call.
class ChangeCounter {
public:
    explicit ChangeCounter(std::shared_ptr<FeSqlite> database);
    int changes();

private:
    std::shared_ptr<FeSqlite> m_database;
    int m_last;
    int total();
};

bool fileExists(const std::string& path);
