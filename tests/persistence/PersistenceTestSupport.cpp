/*
 * Gives persistence tests a scoped default database, a readable log of notifications and a count
 * of changed rows.
 */
#include "PersistenceTestSupport.h"

#include <sys/stat.h>

#include "FeSqliteStatement.h"

ScopedDefaultDatabase::ScopedDefaultDatabase(std::shared_ptr<FeSqlite> database)
{
    FeSqlite::setDefaultDatabase(std::move(database));
}

// Sets null rather than the previous default, so an outer scope's database does not come back
// after a nested one ends.
ScopedDefaultDatabase::~ScopedDefaultDatabase() { FeSqlite::setDefaultDatabase(nullptr); }

NotificationRecorder::NotificationRecorder(fe::NotificationCenter& center, const void* classObject)
    : m_classObject(classObject)
{
    // The callback captures this, so the recorder must stay at one address while it is observing.
    m_token = center.addObserver("", nullptr, [this](const fe::Notification& n) {
        std::string who = "?";
        if (n.object && n.object == m_classObject) who = "class";
        // The loop has no break: the last label given for an object wins, and also replaces
        // "class".
        for (const auto& [object, name] : m_labels)
            if (object == n.object) who = name;
        events.push_back(n.name + ":" + who);
    });
}

void NotificationRecorder::label(const void* object, std::string name) { m_labels.emplace_back(object, std::move(name)); }

std::string NotificationRecorder::joined() const
{
    std::string out;
    for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
    return out;
}

ChangeCounter::ChangeCounter(std::shared_ptr<FeSqlite> database) : m_database(std::move(database)) { m_last = total(); }

int ChangeCounter::total() { return m_database->statement("SELECT total_changes()")->executeSingleIntegerResult(); }

int ChangeCounter::changes()
{
    int now = total();
    int delta = now - m_last;
    // Moves the baseline: totals of 5 and then 8 give 3, and an immediate second call gives 0.
    m_last = now;
    return delta;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
