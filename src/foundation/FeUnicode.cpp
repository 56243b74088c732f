#include "FeUnicode.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace fe {
namespace {

const icu::Normalizer2* normalizer(bool composed)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = composed ? icu::Normalizer2::getNFCInstance(status)
                                         : icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

icu::UnicodeString normalized(const icu::UnicodeString& text, bool composed)
{
    const icu::Normalizer2* n = normalizer(composed);
    if (!n) return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = n->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string foldCase(std::string_view text)
{
    icu::UnicodeString s = normalized(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), false);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    std::string result;
    normalized(s, true).toUTF8String(result);
    return result;
}

int compareIgnoringCase(std::string_view a, std::string_view b) { return foldCase(a).compare(foldCase(b)); }

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.empty()) return false;
    // In ASCII text folding only lowers A to Z, so for two ASCII texts a search ignoring ASCII case
    // gives the same answer without folded copies (a register search asks this of every field of
    // every row).
    if (isAscii(text) && isAscii(part))
        return std::search(text.begin(), text.end(), part.begin(), part.end(),
                           [](char a, char b) { return lowerAscii(a) == lowerAscii(b); }) != text.end();
    return foldCase(text).find(foldCase(part)) != std::string::npos;
}

}  // namespace fe
