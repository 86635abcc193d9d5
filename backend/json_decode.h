#pragma once
// Reading the backend's JSON answers the way the backend's own clients expect:
// - a member that is missing or null leaves its field as it was;
// - a member of the wrong type fails the whole answer;
// - unknown members are ignored, and names are matched without regard to letter case; when
//   several members match one field, the last one in the document wins;
// - what common decoders forgive is forgiven (mendJsonText): a character that is not UTF-8
//   costs that character, a number out of range in a member nobody reads costs nothing.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Objects keep their members in document order, repeated names included.
using Json = nlohmann::ordered_json;

// Deeper documents are refused before a tree is built for them.
inline constexpr int kMaxJsonDepth = 10000;

// One JSON value. `wholeText`: nothing but blanks may follow it; otherwise the text after
// the first value is ignored, as a stream decoder reads one value and stops.
std::optional<Json> parseJsonValue(std::string_view text, bool wholeText);

// Field readers: true when the value is null (field untouched) or of the expected type.
bool readString(const Json& value, std::string& out);
bool readBool(const Json& value, bool& out);
bool readInt(const Json& value, int& out);  // a JSON integer within int's range
bool readStrings(const Json& value, std::vector<std::string>& out);

// Calls `member(name, value)` for each member of an object, in document order; the object may be
// null (nothing to read). False when `value` is neither, or when a member reader fails.
bool readObject(const Json& value,
                const std::function<bool(std::string_view, const Json&)>& member);

}  // namespace orvane
