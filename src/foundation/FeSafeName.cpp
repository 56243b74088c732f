/*
 * Tests and repairs single path components byte by byte, with both functions sharing the same
 * control-character checks and length limit. safeFileName replaces bytes first and measures
 * afterwards.
 */
#include "FeSafeName.h"

namespace fe {
namespace {

constexpr size_t kMaxNameBytes = 255;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// U+0080..U+009F in UTF-8: C2 80..C2 9F.
bool isC1At(const std::string& s, size_t i)
{
    // A byte in 80..9F counts only after C2, because it also occurs inside ordinary letters: "É"
    // is C3 89.
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

bool isSafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name.size() > kMaxNameBytes) return false;
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (isControl(static_cast<unsigned char>(name[i])) || isC1At(name, i)) return false;
    return true;
}

std::string safeFileName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (isC1At(name, i)) {
            // The two-byte character becomes one '_'; skipping its second byte keeps a stray
            // continuation byte out of the result.
            out += '_';
            ++i;
        } else if (c == '/' || isControl(c)) {
            out += '_';
        } else if (c == '.' && !out.empty() && out.back() == '.') {
            // Looks at the output, not the input, so "a...b" becomes "a._.b": the third dot
            // follows a '_' and stays.
            out += '_';
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.size() > kMaxNameBytes) {
        size_t cut = kMaxNameBytes;
        // Back up over UTF-8 continuation bytes so that no character is split.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.empty() || out == ".") return "_";
    return out;
}

}  // namespace fe
