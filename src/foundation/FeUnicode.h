#pragma once

#include <string>
#include <string_view>

namespace fe {

// Comparisons that ignore case, for names and searches typed by the user: full Unicode case
// folding (ICU), so "ÉCOLE" matches "école" and "STRASSE" matches "straße". Texts are UTF-8;
// invalid bytes count as U+FFFD. Canonically equivalent spellings match (a decomposed "É" is an
// "É"), and a search never matches half of a composed letter: "e" is not found in "é".
// Any thread.

// The folded form that the comparisons below use (NFC of the case-folded NFD).
std::string foldCase(std::string_view text);

// Negative, zero or positive as a sorts before, with or after b once both are folded.
int compareIgnoringCase(std::string_view a, std::string_view b);

// Whether `part` occurs in `text`, ignoring case. The empty text is never found.
bool containsIgnoringCase(std::string_view text, std::string_view part);

}  // namespace fe
