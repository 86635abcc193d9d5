#include "base/json.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/text.h"

namespace orvane {

std::string jsonQuote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t cp = decodeUtf8(text, pos);
    const bool invalid =
        cp == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD");
    if (invalid) {
      out += "\\ufffd";
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else if (cp >= 0x80) {
      out.append(text.substr(start, pos - start));
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&') {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      out += static_cast<char>(cp);
    }
  }
  out += '"';
  return out;
}

namespace {

using Json = nlohmann::json;

// Streams the document instead of building it, so depth and size cost no memory beyond
// the strings of the members we keep.
class StringMemberReader : public nlohmann::json_sax<Json> {
 public:
  explicit StringMemberReader(std::span<const StringMember> members) : members_(members) {}

  bool null() override {
    atDepthOne([] {});
    return true;
  }
  bool boolean(bool) override { return scalar("bool"); }
  bool number_integer(number_integer_t) override { return scalar("number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("number"); }
  bool binary(binary_t&) override { return scalar("binary"); }
  bool string(string_t& value) override {
    if (depth_ == 0) return topLevelNotObject("string");
    atDepthOne([&] { assignments_.emplace_back(members_[*current_].target, std::move(value)); });
    return true;
  }
  bool start_object(std::size_t) override { return open("object"); }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return open("array"); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) current_ = findMember(name);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    syntaxError_ = errorf("json inválido na posição %d", static_cast<std::int64_t>(position));
    return false;
  }

  Error finish() {
    if (syntaxError_) return syntaxError_;
    if (topLevelError_) return topLevelError_;
    for (auto& [target, value] : assignments_) *target = std::move(value);
    return typeError_;
  }

 private:
  // Runs `assign` when the value belongs to a known member of the top-level object.
  template <class F>
  void atDepthOne(F assign) {
    if (depth_ == 1 && current_) assign();
  }

  bool scalar(const char* typeName) {
    if (depth_ == 0) return topLevelNotObject(typeName);
    atDepthOne([&] { noteTypeError(typeName); });
    return true;
  }

  bool open(const char* typeName) {
    if (depth_ == 0 && std::string_view(typeName) != "object") topLevelNotObject(typeName);
    atDepthOne([&] { noteTypeError(typeName); });
    ++depth_;
    return true;
  }

  bool topLevelNotObject(const char* typeName) {
    if (!topLevelError_) topLevelError_ = errorf("json: %s no lugar de um objeto", typeName);
    return true;
  }

  void noteTypeError(const char* typeName) {
    if (!typeError_) {
      typeError_ = errorf("json: valor %s no campo \"%s\", que espera texto", typeName,
                          members_[*current_].key);
    }
  }

  std::optional<size_t> findMember(std::string_view name) const {
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].key == name) return i;
    }
    for (size_t i = 0; i < members_.size(); ++i) {
      if (equalsIgnoringCase(members_[i].key, name)) return i;
    }
    return std::nullopt;
  }

  std::span<const StringMember> members_;
  size_t depth_ = 0;
  std::optional<size_t> current_;
  std::vector<std::pair<std::string*, std::string>> assignments_;
  Error syntaxError_;
  Error topLevelError_;
  Error typeError_;
};

}  // namespace

Error decodeStringMembers(std::string_view json, std::span<const StringMember> members) {
  StringMemberReader reader(members);
  Json::sax_parse(json.begin(), json.end(), &reader, nlohmann::detail::input_format_t::json,
                  /*strict=*/true);
  return reader.finish();
}

}  // namespace orvane
