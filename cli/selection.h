// Which ids a command acts on: numbers, the words "all" (every tweak of the
// catalog) and "recommended" (what the main dialog ticks when it opens),
// and @FILE, a list of ids one per line for scripts and fleets.
#pragma once
#include <string>
#include <vector>

#include "engine/tweak_engine.h"

namespace qlcli {

// A tweak number as the command line takes it: decimal digits, 0..27, one
// the catalog holds. False with the reason in *error ("bad id ...").
bool ParseCatalogId(const std::string& word, TweakId* id, std::string* error);

// "all" and "recommended", matched without regard to case: true with the
// ids appended to *out in ascending order.
bool SelectionWord(const std::string& word, std::vector<TweakId>* out);

// The ids the main dialog ticks when it opens, taken from its tree layout,
// in the order its apply button applies them (ascending). The Messenger
// group starts on "Keine Aktion", which applies nothing, and is left out.
std::vector<TweakId> RecommendedIds();

// The largest id file read; a list of every id many times over is smaller.
constexpr std::size_t kMaxIdFileBytes = 64 * 1024;

// An id file's text: one id per line, "#" starts a comment, blank lines
// and blanks around an id are allowed, a byte order mark at the start too,
// CRLF or LF. False with "line N: ..." in *error, and nothing in *out.
bool ParseIdFile(const std::string& text, std::vector<TweakId>* out, std::string* error);

}  // namespace qlcli
