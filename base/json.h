#pragma once
// JSON helpers with the semantics our files and the backend rely on.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

// `text` as a JSON string literal, quotes included. "<", ">", "&", U+2028 and U+2029 are
// written as \u escapes so the result is also safe inside HTML and script; invalid UTF-8
// becomes \ufffd.
std::string jsonQuote(std::string_view text);

// What common JSON decoders forgive and a strict parser refuses, mended so that one bad
// character costs that character, not the document:
// - bytes inside a string that are not UTF-8 become U+FFFD;
// - a \u escape of half a surrogate pair becomes \ufffd;
// - a number beyond the range of a double becomes 1e308 or -1e308: a member nobody reads is
//   then skipped, and one that is read still fails, as no field takes such a number.
// Everything else stays as it is, syntax errors included. nullopt: nothing needed mending.
std::optional<std::string> mendJsonText(std::string_view json);

struct StringMember {
  std::string_view key;
  std::string* target;
};

// Decodes a JSON object into string fields:
// - a member is matched to a key exactly, or else ignoring letter case; others are ignored;
// - a null value leaves the field as it is, and so does a top-level null;
// - a value of another type is an error, but the other fields are still filled;
// - a syntax error (or a document that is not an object) fills nothing;
// - when several members match one key, the last one in the document wins;
// - what mendJsonText mends is forgiven.
// Nesting depth and document size are bounded only by memory for the strings kept.
Error decodeStringMembers(std::string_view json, std::span<const StringMember> members);

}  // namespace orvane
