#include "backend/json_decode.h"

#include <limits>
#include <utility>

#include "base/json.h"

namespace orvane {
namespace {

// Builds the tree with every member of an object appended in document order, repeated names
// too, so that decoders reading the members in turn let the later one win. nlohmann's own
// builder looks each name up first, which in an ordered object costs time quadratic in its
// size: a hostile answer could hold the program for minutes.
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit TreeBuilder(Json& root) : root_(root) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t&) override { return false; }  // JSON text has none
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Puts a value in the innermost open container. Only that container grows, so the pointers
  // to the containers around it stay valid.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = parent.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(value));  // no lookup: repeats are kept
    return &members.back().second;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  std::string key_;
};

}  // namespace

std::optional<Json> parseJsonValue(std::string_view text, bool wholeText) {
  const std::optional<std::string> mended = mendJsonText(text);
  const std::string_view source = mended ? std::string_view(*mended) : text;
  Json root;
  TreeBuilder builder(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(source.begin(), source.end(), &builder,
                         nlohmann::json::input_format_t::json, wholeText);
  } catch (const std::exception&) {
    return std::nullopt;  // nlohmann reports some malformed input by throwing
  }
  if (!ok) return std::nullopt;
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
