#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "FeSqlite.h"
#include "ModelTestSupport.h"
#include "TLDesktopDocument.h"
#include "TWAppTest.h"

// Base of the document tests: a private folder for database files and the document under test,
// destroyed before the folder.
class TLDocumentTest : public TWAppTest {
protected:
    void TearDown() override
    {
        document.reset();
        FeSqlite::setDefaultDatabase(nullptr);
        TWAppTest::TearDown();
    }
    std::string file(const std::string& name = "Test.tldatabase") const { return m_folder.file(name); }
    TLDesktopDocument& open(const std::string& name = "Test.tldatabase")
    {
        document.reset();
        document = std::make_unique<TLDesktopDocument>(file(name));
        return *document;
    }
    // Runs SQL statements on a file through a connection of its own, closed afterwards.
    void execute(const std::string& name, std::initializer_list<std::string> statements) const
    {
        std::shared_ptr<FeSqlite> db = FeSqlite::open(file(name));
        for (const std::string& sql : statements) db->execute(sql);
    }
    int count(const std::string& sql) const { return document->database()->statement(sql)->executeSingleIntegerResult(); }
    // How many descriptors of this process have the file open.
    int openHandles(const std::string& name) const
    {
        int handles = 0;
        const std::string target = file(name);
        if (DIR* fds = opendir("/proc/self/fd")) {
            while (dirent* entry = readdir(fds)) {
                char link[4096];
                const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
                ssize_t length = readlink(fd.c_str(), link, sizeof link - 1);
                if (length > 0 && std::string(link, static_cast<size_t>(length)) == target) ++handles;
            }
            closedir(fds);
        }
        return handles;
    }

    tl::test::TempFolder m_folder;
    std::unique_ptr<TLDesktopDocument> document;
};
