#include "backend/json_decode.h"

#include <limits>

namespace orvane {
namespace {

// Builds the tree through nlohmann's own builder, counting how deep the document goes.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(Json& root) : dom_(root, false) {}
  using Int = Json::number_integer_t;
  using Unsigned = Json::number_unsigned_t;
  using Float = Json::number_float_t;

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Int v) { return dom_.number_integer(v); }
  bool number_unsigned(Unsigned v) { return dom_.number_unsigned(v); }
  bool number_float(Float v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
  bool key(std::string& k) { return dom_.key(k); }
  bool end_object() { return --depth_, dom_.end_object(); }
  bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
  bool end_array() { return --depth_, dom_.end_array(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }

 private:
  bool deeper() {
    if (++depth_ > kMaxJsonDepth) failed_ = true;
    return !failed_;
  }
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<Json> parseJsonValue(std::string_view text, bool wholeText) {
  Json root;
  BoundedBuilder builder(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         wholeText);
  } catch (const std::exception&) {
    return std::nullopt;  // nlohmann reports some malformed input by throwing
  }
  if (!ok || builder.failed()) return std::nullopt;
  return root;
}

bool readString(const Json& value, std::string& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get_ref<const std::string&>();
  return true;
}

bool readBool(const Json& value, bool& out) {
  if (value.is_null()) return true;
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool readInt(const Json& value, int& out) {
  if (value.is_null()) return true;
  if (value.is_number_unsigned()) {
    auto v = value.get<Json::number_unsigned_t>();
    if (v > static_cast<Json::number_unsigned_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (!value.is_number_integer()) return false;  // floats and quoted numbers are refused
  auto v = value.get<Json::number_integer_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

bool readStrings(const Json& value, std::vector<std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  std::vector<std::string> items;
  for (const Json& item : value) {
    std::string text;
    if (!readString(item, text)) return false;
    items.push_back(std::move(text));
  }
  out = std::move(items);
  return true;
}

bool readObject(const Json& value,
                const std::function<bool(std::string_view, const Json&)>& member) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (const auto& [name, item] : value.items()) {
    if (!member(name, item)) return false;
  }
  return true;
}

}  // namespace orvane
