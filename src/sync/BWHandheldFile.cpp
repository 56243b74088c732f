/*
 * Decides whether a received database file is fit for the merge and reads the device's identity
 * from it. The checks in check() build on each other: file type, integrity, schema version, the
 * merge's statements, then the identity settings and the folder name made of them. The first one
 * that fails ends the check through refuse(), and exceptions thrown by the database calls become
 * refusals as well.
 */
#include "BWHandheldFile.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <vector>

#include "BWDatabaseMerge.h"
#include "FeException.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "TLDatabaseLocation.h"
#include "TLESetting.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const fe::Data& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = bytes[i];
        size_t length = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF end here: stray continuation bytes, leads of
            // overlong two-byte forms, and leads beyond the Unicode range.
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            // Six bits are added per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, an overlong form, and
        // ED A0 80 to 0xD800, a surrogate.
        if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
            (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<BWHandheldFile::Identity> refuse(std::string* reason, const std::string& text)
{
    if (reason) *reason = text;
    return std::nullopt;
}

std::optional<std::string> identityText(const std::shared_ptr<FeSqlite>& database, const char* name)
{
    std::optional<fe::Data> bytes = TLESetting::valueForName(name, database);
    if (!bytes || bytes->empty() || !isValidUtf8(*bytes)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::optional<BWHandheldFile::Identity> BWHandheldFile::check(const std::string& path, std::string* reason)
{
    // lstat() does not follow a symbolic link, so a link is refused even when it points to a
    // regular file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(reason, "no regular file at " + path);
    try {
        std::shared_ptr<FeSqlite> database = FeSqlite::openReadOnly(path, 0);
        const std::vector<std::vector<std::string>> integrity = database->statement("PRAGMA integrity_check")->execute();
        // SQLite answers a sound file with the single row "ok" and a damaged one with rows
        // describing the problems.
        if (integrity.size() != 1 || integrity[0].empty() || integrity[0][0] != "ok")
            return refuse(reason, "the file fails the integrity check");
        const int version = database->schemaVersion();
        if (version != 18 && version != 19) return refuse(reason, fe::format("the file has schema version %d", version));
        // Prepared, not run: a missing table or column fails here.
        for (const std::string& sql : BWDatabaseMerge::handheldSqlTexts()) database->statement(sql);
        Identity identity;
        std::optional<std::string> name = identityText(database, kDeviceNameKey);
        std::optional<std::string> serial = identityText(database, kDeviceSerialKey);
        if (!name || !serial) return refuse(reason, "the file does not name its device");
        // Only whether a folder name can be made matters here; the name itself is dropped.
        if (!TLDatabaseLocation::deviceFolderName(*name, *serial))
            return refuse(reason, "the device's name or serial cannot be a file name");
        identity.name = std::move(*name);
        identity.serial = std::move(*serial);
        return identity;
    } catch (const std::exception& e) {
        return refuse(reason, e.what());
    }
}
