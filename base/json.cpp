/*
 * Quotes strings for JSON output and decodes a JSON object into string fields. Decoding runs in
 * two stages. First, mendJsonText scans the raw text once and replaces only invalid UTF-8 inside
 * strings, lone surrogate escapes and numbers too large for a double; it copies nothing when
 * nothing needs repair. Then the mended or original text is streamed through nlohmann's SAX parser
 * into StringMemberReader. The reader only records matched values and the first error of each
 * class while parsing, and writes the values in finish, after the whole document has been seen.
 */
#include "base/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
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
    // decodeUtf8 yields U+FFFD both for a bad byte and for a real U+FFFD; only the three bytes EF
    // BF BD are the real one.
    const bool invalid =
        cp == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD");
    if (invalid) {
      out += "\\ufffd";
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else if (cp >= 0x80) {
      // Non-ASCII code points are copied as their original bytes, not escaped.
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

// Copies the text with some spans replaced, starting the copy only at the first replacement.
class Mending {
 public:
  explicit Mending(std::string_view text) : text_(text) {}
  // Spans must come in increasing order without overlap. The gap from copied_ up to `from` is
  // copied before each replacement.
  void replace(std::size_t from, std::size_t to, std::string_view with) {
    if (!out_) out_.emplace().reserve(text_.size() + 16);
    out_->append(text_.substr(copied_, from - copied_));
    out_->append(with);
    copied_ = to;
  }
  // nullopt when replace was never called, which tells the caller the text needed no mending.
  std::optional<std::string> finish() {
    if (out_) out_->append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::optional<std::string> out_;
  std::size_t copied_ = 0;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `pos`, if one is there.
std::optional<char16_t> unicodeEscape(std::string_view text, std::size_t pos) {
  // Needs all six characters: a backslash, 'u' and four hex digits.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char16_t>(unit);
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// After the backslash at `pos` inside a string: where the escape ends. Half a surrogate pair
// is replaced; anything malformed is left for the parser to refuse.
std::size_t mendEscape(std::string_view text, std::size_t pos, Mending& mending) {
  auto unit = unicodeEscape(text, pos);
  if (!unit) return pos + 2;
  if (isHighSurrogate(*unit)) {
    auto next = unicodeEscape(text, pos + 6);
    if (next && isLowSurrogate(*next)) return pos + 12;
  }
  if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) mending.replace(pos, pos + 6, "\\ufffd");
  return pos + 6;
}

// A number token at `pos`, outside strings: where it ends. One that a double can't hold is
// replaced; only tokens with an exponent or many digits can be that large.
std::size_t mendNumber(std::string_view text, std::size_t pos, Mending& mending) {
  std::size_t end = pos;
  bool exponent = false;
  // The scan is greedy over characters a number may contain; a malformed token is only measured
  // here and left for the parser.
  while (end < text.size() &&
         std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) {
    exponent |= text[end] == 'e' || text[end] == 'E';
    ++end;
  }
  // Without an exponent, a double overflows only at about 309 digits, so shorter plain tokens skip
  // strtod.
  if (!exponent && end - pos < 300) return end;
  const std::string token(text.substr(pos, end - pos));
  char* parsed = nullptr;
  // strtod, as the parser itself reads numbers (in the C locale this program keeps).
  const double value = std::strtod(token.c_str(), &parsed);
  // Replaced only when strtod read the whole token and got infinity: "1e400" becomes "1e308". An
  // underflow such as "1e-400" gives no infinity and is kept.
  if (parsed == token.c_str() + token.size() && std::isinf(value)) {
    mending.replace(pos, end, value < 0 ? "-1e308" : "1e308");
  }
  return end;
}

}  // namespace

std::optional<std::string> mendJsonText(std::string_view text) {
  Mending mending(text);
  bool inString = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    if (!inString) {
      // Outside strings, a digit or '-' starts a number token; any other character is stepped
      // over, and a '"' opens a string.
      if (c == '-' || (c >= '0' && c <= '9')) {
        pos = mendNumber(text, pos, mending);
      } else {
        inString = c == '"';
        ++pos;
      }
    } else if (c == '"') {
      inString = false;
      ++pos;
    } else if (c == '\\') {
      pos = mendEscape(text, pos, mending);
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++pos;
    } else {
      const std::size_t start = pos;
      // An invalid byte decodes as U+FFFD one byte long; a real U+FFFD is three bytes.
      if (decodeUtf8(text, pos) == 0xFFFD && pos - start == 1) {
        // Each invalid byte inside a string becomes the three-byte UTF-8 form of U+FFFD; bytes
        // outside strings are left for the parser.
        mending.replace(start, pos, "\xEF\xBF\xBD");
      }
    }
  }
  return mending.finish();
}

namespace {

using Json = nlohmann::json;

// Streams the document instead of building it, so depth and size cost no memory beyond
// the strings of the members we keep.
class StringMemberReader : public nlohmann::json_sax<Json> {
 public:
  // Keeps a view of `members`, which must outlive the reader.
  explicit StringMemberReader(std::span<const StringMember> members) : members_(members) {}

  // A null records nothing and notes no error at any depth, so the field keeps its value.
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
    // Only a string that is the direct value of a matched top-level member is recorded; deeper
    // strings are ignored.
    if (depth_ == 0) return topLevelNotObject("string");
    atDepthOne([&] { assignments_.emplace_back(members_[*current_].target, std::move(value)); });
    return true;
  }
  bool start_object(std::size_t) override { return open("object"); }
  bool end_object() override {
    // depth_ counts open containers; the top-level object's members sit at depth 1.
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return open("array"); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Keys of nested objects leave current_ alone; the next key at depth 1 resets it before any
    // value there is read.
    if (depth_ == 1) current_ = findMember(name);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    syntaxError_ = errorf("json inválido na posição %d", static_cast<std::int64_t>(position));
    // Returning false stops the parse; finish then reports this error alone and assigns nothing.
    return false;
  }

  Error finish() {
    // A syntax error outranks a top-level error, and either one prevents all assignments.
    // Otherwise values are written in document order, so a later duplicate member overwrites an
    // earlier one, and a member type error is returned afterwards.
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

  // A non-string scalar is a top-level error at depth 0 and a type error as a matched member's
  // value; deeper it is ignored.
  bool scalar(const char* typeName) {
    if (depth_ == 0) return topLevelNotObject(typeName);
    atDepthOne([&] { noteTypeError(typeName); });
    return true;
  }

  bool open(const char* typeName) {
    // A top-level array is noted but parsing continues into it. Depth grows for every container,
    // so its contents fall below depth 1.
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
    // Only the first wrongly typed member is named; later ones just record no value.
    if (!typeError_) {
      typeError_ = errorf("json: valor %s no campo \"%s\", que espera texto", typeName,
                          members_[*current_].key);
    }
  }

  // An exact match wins over an earlier case-insensitive one: with keys "Key" then "key", the name
  // "key" picks the second.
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
  // Held back until finish, so a syntax error late in the document leaves every field untouched.
  std::vector<std::pair<std::string*, std::string>> assignments_;
  Error syntaxError_;
  Error topLevelError_;
  Error typeError_;
};

}  // namespace

Error decodeStringMembers(std::string_view json, std::span<const StringMember> members) {
  const std::optional<std::string> mended = mendJsonText(json);
  // `mended` lives to the end of the function, so `text` may point into it.
  const std::string_view text = mended ? std::string_view(*mended) : json;
  StringMemberReader reader(members);
  // strict=true makes the parser require that the input end after the one value.
  Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json,
                  /*strict=*/true);
  return reader.finish();
}

}  // namespace orvane
