#pragma once
// JSON helpers with the semantics our files and the backend rely on.
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

// `text` as a JSON string literal, quotes included. "<", ">", "&", U+2028 and U+2029 are
// written as \u escapes so the result is also safe inside HTML and script; invalid UTF-8
// becomes \ufffd.
std::string jsonQuote(std::string_view text);

struct StringMember {
  std::string_view key;
  std::string* target;
};

// Decodes a JSON object into string fields:
// - a member is matched to a key exactly, or else ignoring letter case; others are ignored;
// - a null value leaves the field as it is, and so does a top-level null;
// - a value of another type is an error, but the other fields are still filled;
// - a syntax error (or a document that is not an object) fills nothing.
// Nesting depth and document size are bounded only by memory for the strings kept.
Error decodeStringMembers(std::string_view json, std::span<const StringMember> members);

}  // namespace orvane
