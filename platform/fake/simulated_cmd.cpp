#include "platform/fake/simulated_cmd.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "base/text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvane {
namespace {

// The upper half of code page 850 (Portuguese and other western consoles) as Unicode.
constexpr char16_t kCp850[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef,
    0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
    0x00ff, 0x00d6, 0x00dc, 0x00f8, 0x00a3, 0x00d8, 0x00d7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa,
    0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x00ae, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00c1, 0x00c2, 0x00c0, 0x00a9, 0x2563, 0x2551, 0x2557,
    0x255d, 0x00a2, 0x00a5, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x00e3, 0x00c3,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x00a4, 0x00f0, 0x00d0, 0x00ca, 0x00cb,
    0x00c8, 0x0131, 0x00cd, 0x00ce, 0x00cf, 0x2518, 0x250c, 0x2588, 0x2584, 0x00a6, 0x00cc, 0x2580,
    0x00d3, 0x00df, 0x00d4, 0x00d2, 0x00f5, 0x00d5, 0x00b5, 0x00fe, 0x00de, 0x00da, 0x00db, 0x00d9,
    0x00fd, 0x00dd, 0x00af, 0x00b4, 0x00ad, 0x00b1, 0x2017, 0x00be, 0x00b6, 0x00a7, 0x00f7, 0x00b8,
    0x00b0, 0x00a8, 0x00b7, 0x00b9, 0x00b3, 0x00b2, 0x25a0, 0x00a0,
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string unquote(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c != '"') out += c;
  }
  return out;
}

// The first word of a command's text, quotes kept, and the text after it.
std::pair<std::string, std::string> splitFirstWord(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  const size_t start = i;
  bool quoted = false;
  for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
    if (text[i] == '"') quoted = !quoted;
  }
  return {text.substr(start, i - start), text.substr(i)};
}

std::optional<long> toNumber(const std::string& text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
  }
  return std::stol(text);
}

}  // namespace

std::string decodeCp850(std::string_view bytes) {
  std::u16string text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += b < 0x80 ? static_cast<char16_t>(b) : kCp850[b - 0x80];
  }
  return utf16ToUtf8(text);
}

std::optional<std::string> encodeCp850(std::string_view utf8) {
  std::string bytes;
  for (char16_t c : utf8ToUtf16(utf8)) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    const char16_t* found = std::find(std::begin(kCp850), std::end(kCp850), c);
    if (found == std::end(kCp850)) return std::nullopt;
    bytes += static_cast<char>(0x80 + (found - std::begin(kCp850)));
  }
  return bytes;
}

// --- the parsed line -----------------------------------------------------------------------

struct SimulatedCmd::Node {
  enum class Kind { kSimple, kBlock, kIf, kFor, kSequence, kAnd, kOr, kPipe };
  Kind kind = Kind::kSimple;
  std::string text;                    // simple: the command, carets and redirections removed
  std::vector<std::string> redirects;  // in order: ">nul", "2>nul", "2>&1"
  std::vector<Node> children;          // block: its sequence; if/for: the body; operators: both
  bool negate = false;                 // if
  std::vector<std::string> condition;  // if: the words after "if" and "not"
  char variable = 0;                   // for /l
  long from = 0, step = 1, to = 0;
  std::string bodySource;  // for: the body as written, parsed again for every round
};

struct SimulatedCmd::Parser {
  const std::string& s;
  const Host& host;
  size_t i = 0;
  int depth = 0;  // open parentheses
  bool failed = false;

  using Node = SimulatedCmd::Node;
  using Kind = Node::Kind;

  void fail(const std::string& why) {
    if (!failed) host.problem(why);
    failed = true;
  }
  bool at(std::string_view token) const { return s.compare(i, token.size(), token) == 0; }
  void skipBlanks() {
    while (i < s.size() && isBlank(s[i])) ++i;
  }
  static Node joined(Kind kind, Node left, Node right) {
    Node node;
    node.kind = kind;
    node.children = {std::move(left), std::move(right)};
    return node;
  }

  Node sequence() {
    Node left = andOr();
    while (!failed) {
      skipBlanks();
      if (!at("&") || at("&&")) break;
      ++i;
      left = joined(Kind::kSequence, std::move(left), andOr());
    }
    return left;
  }
  Node andOr() {
    Node left = pipeline();
    while (!failed) {
      skipBlanks();
      if (at("&&") || at("||")) {
        const Kind kind = at("&&") ? Kind::kAnd : Kind::kOr;
        i += 2;
        left = joined(kind, std::move(left), pipeline());
      } else {
        break;
      }
    }
    return left;
  }
  Node pipeline() {
    Node left = command();
    while (!failed) {
      skipBlanks();
      if (!at("|") || at("||")) break;
      ++i;
      left = joined(Kind::kPipe, std::move(left), command());
    }
    return left;
  }

  // The next word without its quotes, in lower case, without moving on.
  std::string peekWord() const {
    size_t k = i;
    std::string word;
    while (k < s.size() && !isBlank(s[k]) && s[k] != '(' && s[k] != '&' && s[k] != '|') {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
      ++k;
    }
    return word;
  }
  // A word of an "if" or "for": up to a blank outside quotes.
  std::string word() {
    skipBlanks();
    std::string out;
    bool quoted = false;
    for (; i < s.size() && (quoted || !isBlank(s[i])); ++i) {
      if (s[i] == '"') quoted = !quoted;
      out += s[i];
    }
    return out;
  }

  Node command() {
    skipBlanks();
    while (at("@")) ++i;
    if (i >= s.size() || at(")")) {
      fail("comando vazio antes de um operador");
      return {};
    }
    if (at("(")) {
      ++i;
      ++depth;
      Node block;
      block.kind = Kind::kBlock;
      block.children.push_back(sequence());
      skipBlanks();
      if (!at(")")) {
        fail("parêntese sem fechar");
        return block;
      }
      ++i;
      --depth;
      redirections(block);
      return block;
    }
    const std::string first = peekWord();
    if (first == "if") return parseIf();
    if (first == "for") return parseFor();
    return simple();
  }

  // Redirections right after a block: ") >nul".
  void redirections(Node& node) {
    while (true) {
      skipBlanks();
      if (!at(">") && !at("2>") && !at("1>")) return;
      Node scratch = simple();
      node.redirects.insert(node.redirects.end(), scratch.redirects.begin(),
                            scratch.redirects.end());
      if (!unquote(scratch.text).empty()) fail("texto depois de um bloco");
    }
  }

  Node simple() {
    Node node;
    std::string& text = node.text;
    bool quoted = false;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        quoted = !quoted;
        text += c;
        ++i;
      } else if (quoted) {
        text += c;
        ++i;
      } else if (c == '^') {
        if (i + 1 < s.size()) text += s[i + 1];
        i += 2;
      } else if (c == '&' || c == '|' || (c == ')' && depth > 0)) {
        break;
      } else if (c == '>' || c == '<') {
        redirect(node);
      } else {
        text += c;
        ++i;
      }
    }
    return node;
  }

  void redirect(Node& node) {
    std::string& text = node.text;
    char fd = '1';
    // "2>" belongs to the redirection when the digit stands alone.
    if (!text.empty() && (text.back() == '1' || text.back() == '2') &&
        (text.size() == 1 || isBlank(text[text.size() - 2]))) {
      fd = text.back();
      text.pop_back();
    }
    if (s[i] == '<') {
      fail("entrada redirecionada não é simulada");
      ++i;
      return;
    }
    ++i;
    if (at(">")) ++i;  // appending: the same to us
    std::string target;
    if (at("&") && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      target = s.substr(i, 2);
      i += 2;
    } else {
      skipBlanks();
      while (i < s.size() && !isBlank(s[i]) && s[i] != '&' && s[i] != '|' && s[i] != '>' &&
             !(s[i] == ')' && depth > 0)) {
        target += s[i++];
      }
    }
    if (!equalsIgnoringCase(target, "nul") && target != "&1") {
      fail("redirecionamento não simulado: " + target);
    }
    node.redirects.push_back(std::string(1, fd) + ">" + toLowerAscii(target));
  }

  Node parseIf() {
    Node node;
    node.kind = Kind::kIf;
    word();  // "if"
    std::string w = word();
    if (equalsIgnoringCase(w, "/i")) w = word();
    if (equalsIgnoringCase(w, "not")) {
      node.negate = true;
      w = word();
    }
    const std::string lower = toLowerAscii(w);
    node.condition.push_back(w);
    if (lower == "defined" || lower == "errorlevel" || lower == "exist" ||
        lower == "cmdextversion") {
      node.condition.push_back(word());
    } else if (w.find("==") == std::string::npos) {
      size_t mark = i;
      std::string op = word();
      if (op.starts_with("==")) {
        node.condition.push_back("==");
        std::string rest = op.substr(2);
        node.condition.push_back(rest.empty() ? word() : rest);
      } else {
        static const std::set<std::string> comparisons{"equ", "neq", "lss", "leq", "gtr", "geq"};
        if (comparisons.count(toLowerAscii(op)) == 0) {
          i = mark;
          fail("if sem comparação válida");  // cmd: "... was unexpected at this time."
          return node;
        }
        node.condition.push_back(op);
        node.condition.push_back(word());
      }
    }
    skipBlanks();
    if (i >= s.size() || at(")")) {
      fail("if sem comando");
      return node;
    }
    node.children.push_back(sequence());  // cmd gives the rest of the line to the "if"
    return node;
  }

  Node parseFor() {
    Node node;
    node.kind = Kind::kFor;
    word();  // "for"
    const std::string option = word();
    if (!equalsIgnoringCase(option, "/l")) {
      fail("só \"for /l\" é simulado: " + option);
      return node;
    }
    const std::string variable = word();
    const std::string in = word();
    skipBlanks();
    if (variable.size() != 2 || variable[0] != '%' || !equalsIgnoringCase(in, "in") || !at("(")) {
      fail("for /l mal formado");
      return node;
    }
    node.variable = variable[1];
    size_t close = s.find(')', i);
    if (close == std::string::npos) {
      fail("for /l sem \")\"");
      return node;
    }
    std::string range = s.substr(i + 1, close - i - 1);
    i = close + 1;
    std::vector<long> bounds;
    size_t start = 0;
    while (start <= range.size()) {
      size_t comma = range.find(',', start);
      std::string part = range.substr(start, comma == std::string::npos ? comma : comma - start);
      part.erase(std::remove_if(part.begin(), part.end(), [](char c) { return isBlank(c); }),
                 part.end());
      if (std::optional<long> n = toNumber(part)) bounds.push_back(*n);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (bounds.size() != 3 || !equalsIgnoringCase(word(), "do")) {
      fail("for /l mal formado");
      return node;
    }
    node.from = bounds[0];
    node.step = bounds[1];
    node.to = bounds[2];
    skipBlanks();
    const size_t bodyStart = i;
    node.children.push_back(sequence());  // cmd gives the rest of the line to the "for"
    node.bodySource = s.substr(bodyStart, i - bodyStart);
    return node;
  }
};

// --- expansion ------------------------------------------------------------------------------

std::optional<std::string> SimulatedCmd::variable(const std::string& name) const {
  auto it = env_.find(toLowerAscii(name));
  if (it != env_.end()) return it->second;
  if (equalsIgnoringCase(name, "errorlevel")) return std::to_string(errorlevel_);
  return std::nullopt;
}

// Command-line rules: "%name%" is the variable when it is defined (also "%name:...%", whose
// edits are not simulated); otherwise the "%" stays and the scan goes on after it, so it
// may pair with the next one.
std::string SimulatedCmd::expandPercentCommandLine(const std::string& line) const {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    size_t close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      out += line[i];
      continue;
    }
    const std::string window = line.substr(i + 1, close - i - 1);
    std::optional<std::string> value = variable(window);
    if (!value && window.find(':') != std::string::npos) {
      value = variable(window.substr(0, window.find(':')));
    }
    if (value) {
      out += *value;
      i = close;
    } else {
      out += '%';
    }
  }
  return out;
}

// Batch rules: "%%" is one "%", an unset name gives nothing, "%0".."%9" and "%*" are the
// batch's (empty) arguments, and a "%" without a closing one is dropped.
std::string SimulatedCmd::expandPercentBatch(const std::string& line) const {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 1 < line.size() &&
               (std::isdigit(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '*')) {
      ++i;
    } else if (size_t close = line.find('%', i + 1); close != std::string::npos) {
      out += variable(line.substr(i + 1, close - i - 1)).value_or("");
      i = close;
    }
  }
  return out;
}

std::string SimulatedCmd::expandDelayed(const std::string& text) const {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '!') {
      out += text[i];
      continue;
    }
    size_t close = text.find('!', i + 1);
    if (close == std::string::npos) continue;  // a lone "!" is dropped
    out += variable(text.substr(i + 1, close - i - 1)).value_or("");
    i = close;
  }
  return out;
}

// --- running --------------------------------------------------------------------------------

std::string SimulatedCmd::run(const std::string& parameters) {
  size_t i = 0;
  bool d = false, s = false, foundC = false;
  extensions_ = !user_.extensionsOff;
  delayed_ = user_.delayedExpansion;
  while (i < parameters.size()) {
    while (i < parameters.size() && isBlank(parameters[i])) ++i;
    if (i >= parameters.size() || parameters[i] != '/') break;
    size_t end = i;
    while (end < parameters.size() && !isBlank(parameters[end]) && parameters[end] != '"') ++end;
    const std::string option = toLowerAscii(parameters.substr(i, end - i));
    i = end;
    if (option == "/c") {
      foundC = true;
      break;
    }
    if (option == "/d") {
      d = true;
    } else if (option == "/s") {
      s = true;
    } else if (option == "/e:on" || option == "/e:off") {
      extensions_ = option == "/e:on";
    } else if (option == "/v:on" || option == "/v:off") {
      delayed_ = option == "/v:on";
    } else if (option != "/q") {
      problem("opção do cmd.exe não simulada: " + option);
    }
  }
  if (!foundC) {
    problem("cmd.exe sem /c: " + parameters);
    return {};
  }
  while (i < parameters.size() && isBlank(parameters[i])) ++i;
  std::string line = parameters.substr(i);
  // Without /s, quotes stay only around a lone quoted name of an existing program that holds
  // a blank and none of &<>()@^|; otherwise the first and the last quote go.
  const size_t open = line.find('"'), close = line.rfind('"');
  const std::string inner = std::count(line.begin(), line.end(), '"') == 2
                                ? line.substr(open + 1, close - open - 1)
                                : std::string();
  const bool keepQuotes = !s && !inner.empty() &&
                          inner.find_first_of("&<>()@^|") == std::string::npos &&
                          inner.find_first_of(" \t") != std::string::npos && host_.find(inner);
  if (!keepQuotes && !line.empty() && line.front() == '"') {
    line.erase(0, 1);
    size_t last = line.rfind('"');
    if (last != std::string::npos) line.erase(last, 1);
  }
  env_.clear();
  for (const auto& [name, value] : user_.environment) env_[toLowerAscii(name)] = value;
  // Without /d the AutoRun commands run first; any program of the user may have set them.
  if (!d && !user_.autoRun.empty()) runLine(user_.autoRun, false);
  runLine(line, false);
  return line;
}

void SimulatedCmd::runLine(const std::string& line, bool inBatch) {
  aborted_ = false;
  const std::string expanded = inBatch ? expandPercentBatch(line) : expandPercentCommandLine(line);
  Parser parser{expanded, host_};
  Node node = parser.sequence();
  parser.skipBlanks();
  if (!parser.failed && parser.i < expanded.size()) parser.fail("\")\" sobrando: " + expanded);
  if (parser.failed) {
    aborted_ = true;  // cmd reads the whole line first: nothing of it runs
    return;
  }
  execute(node, {});
}

void SimulatedCmd::runBatch(const std::string& bytes) {
  const std::string script = decodeCp850(bytes);
  // Every line must end in CR LF: cmd misreads labels and jumps in a file of bare LFs.
  std::vector<std::string> lines;
  for (size_t start = 0; start < script.size();) {
    size_t end = script.find("\r\n", start);
    if (end == std::string::npos) {
      problem("última linha sem CR LF");
      end = script.size();
    }
    std::string line = script.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos) problem("linha sem CR LF: " + line);
    lines.push_back(line);
    start = end + 2;
  }
  std::map<std::string, size_t> labels;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].starts_with(":")) labels[toLowerAscii(lines[k].substr(1))] = k;
  }
  const bool outer = inBatch_;
  inBatch_ = true;
  for (size_t pc = 0; pc < lines.size();) {
    const std::string& line = lines[pc++];
    if (line.empty() || line.starts_with(":")) continue;
    runLine(line, true);
    if (aborted_) break;
    if (!jump_) continue;
    auto label = labels.find(toLowerAscii(*jump_));
    jump_.reset();
    if (label == labels.end()) {
      problem("rótulo não encontrado");
      break;
    }
    pc = label->second + 1;
  }
  inBatch_ = outer;
}

SimulatedCmd::Outcome SimulatedCmd::execute(const Node& node, const std::string& input) {
  using Kind = Node::Kind;
  if (aborted_ || jump_) return {{}, {}, errorlevel_};
  switch (node.kind) {
    case Kind::kSimple:
      return executeSimple(node, input);
    case Kind::kIf:
      return executeIf(node, input);
    case Kind::kFor:
      return executeFor(node, input);
    case Kind::kSequence: {
      Outcome left = execute(node.children[0], input);
      Outcome right = execute(node.children[1], input);
      return {left.out + right.out, left.err + right.err, right.exitCode};
    }
    case Kind::kAnd:
    case Kind::kOr: {
      Outcome left = execute(node.children[0], input);
      if ((left.exitCode == 0) != (node.kind == Kind::kAnd)) return left;
      Outcome right = execute(node.children[1], input);
      return {left.out + right.out, left.err + right.err, right.exitCode};
    }
    case Kind::kPipe: {
      for (const Node& side : node.children) {
        // cmd runs an internal command or a block of a pipe in a new "%ComSpec%", a program
        // the user's environment names: our commands pipe programs only.
        const bool program = side.kind == Kind::kPipe ||
                             (side.kind == Kind::kSimple &&
                              host_.find(unquote(splitFirstWord(side.text).first)).has_value());
        if (!program) problem("pipe com comando interno (rodaria em %ComSpec%)");
      }
      Outcome left = execute(node.children[0], input);
      Outcome right = execute(node.children[1], left.out);
      return {right.out, left.err + right.err, right.exitCode};
    }
    case Kind::kBlock: {
      Outcome outcome = execute(node.children[0], input);
      bool outToNul = false, errToNul = false, errToOut = false;
      for (const std::string& r : node.redirects) {
        if (r == "1>nul") outToNul = true;
        if (r == "2>nul") errToNul = true;
        if (r == "2>&1") errToOut = true;
      }
      if (errToOut) {
        if (!outToNul) outcome.out += outcome.err;
        outcome.err.clear();
      }
      if (outToNul) outcome.out.clear();
      if (errToNul) outcome.err.clear();
      return outcome;
    }
  }
  return {};
}

SimulatedCmd::Outcome SimulatedCmd::executeSimple(const Node& node, const std::string& input) {
  if (++steps_ > 20000) {
    problem("o comando não termina");
    aborted_ = true;
    return {};
  }
  const std::string text = delayed_ ? expandDelayed(node.text) : node.text;
  auto [first, rest] = splitFirstWord(text);
  const std::string verb = toLowerAscii(unquote(first));
  Outcome outcome;
  static const std::set<std::string> internals{"set",  "echo",  "rem",   "goto", "exit",
                                               "call", "cd",    "md",    "del",  "copy",
                                               "rd",   "start", "mkdir", "rmdir"};
  if (internals.count(verb) > 0 && first.find('"') == std::string::npos) {
    outcome = internal(verb, rest);
  } else if (verb == "else") {
    problem("\"else\" não é simulado");
    aborted_ = true;
  } else if (std::optional<std::string> path = host_.find(unquote(first))) {
    const std::string lowerPath = toLowerAscii(*path);
    std::optional<std::string> script;
    if (lowerPath.ends_with(".bat") || lowerPath.ends_with(".cmd")) script = host_.readBatch(*path);
    if (script) {
      runBatch(*script);
      outcome.exitCode = errorlevel_;
    } else {
      outcome = host_.run(*path, rest, input);
      errorlevel_ = outcome.exitCode;
    }
  } else {
    outcome = {{},
               "'" + unquote(first) +
                   "' is not recognized as an internal or external command,\r\n"
                   "operable program or batch file.\r\n",
               9009};
    errorlevel_ = 9009;
    if (first.find_first_of("\\/:") == std::string::npos) problem("comando desconhecido: " + first);
  }
  // Redirections in their order: ">nul 2>&1" sends both to nul.
  enum class Target { kKept, kNul, kOut };
  Target out = Target::kKept, err = Target::kKept;
  for (const std::string& r : node.redirects) {
    if (r == "1>nul") out = Target::kNul;
    if (r == "2>nul") err = Target::kNul;
    if (r == "2>&1") err = out == Target::kNul ? Target::kNul : Target::kOut;
  }
  if (err == Target::kOut) outcome.out += outcome.err;
  if (err != Target::kKept) outcome.err.clear();
  if (out == Target::kNul) outcome.out.clear();
  return outcome;
}

SimulatedCmd::Outcome SimulatedCmd::internal(const std::string& verb, const std::string& rest) {
  Outcome same{{}, {}, 0};
  std::string args = rest;
  if (!args.empty() && isBlank(args[0])) args.erase(0, 1);
  if (verb == "rem") return same;
  if (verb == "echo") {
    if (equalsIgnoringCase(args, "off") || equalsIgnoringCase(args, "on")) return same;
    same.out = args + "\r\n";
    return same;
  }
  if (verb == "goto") {
    if (!inBatch_) {
      problem("goto fora de um arquivo .bat");
      return {{}, "Invalid attempt to call batch label outside of batch script.\r\n", 1};
    }
    std::string label = unquote(args);
    while (!label.empty() && isBlank(label.back())) label.pop_back();
    jump_ = label.starts_with(":") ? label.substr(1) : label;
    return same;
  }
  if (verb == "md" || verb == "mkdir" || verb == "del" || verb == "copy" || verb == "rd" ||
      verb == "rmdir") {
    Outcome outcome = fileCommand(verb, splitWindowsArguments(args));
    errorlevel_ = outcome.exitCode;
    return outcome;
  }
  if (verb == "start") return start(args);
  if (verb != "set") {
    problem("comando interno não simulado: " + verb);
    return same;
  }
  while (!args.empty() && isBlank(args[0])) args.erase(0, 1);
  const bool arithmetic = toLowerAscii(args).starts_with("/a");
  if (arithmetic && !extensions_) {
    problem("set /a sem as extensões do cmd");
    return {{}, "The syntax of the command is incorrect.\r\n", 1};
  }
  if (arithmetic) {
    std::string expression = unquote(args.substr(2));
    expression.erase(
        std::remove_if(expression.begin(), expression.end(), [](char c) { return isBlank(c); }),
        expression.end());
    size_t eq = expression.find('=');
    if (eq == std::string::npos || eq == 0) {
      problem("set /a não simulado: " + expression);
      return {{}, "Missing operand.\r\n", 1};
    }
    std::string name = toLowerAscii(expression.substr(0, eq));
    std::optional<long> number = toNumber(expression.substr(eq + 1));
    char op = name.back() == '+' || name.back() == '-' ? name.back() : '=';
    if (op != '=') name.pop_back();
    if (!number) {
      problem("set /a não simulado: " + expression);
      return {{}, "Missing operand.\r\n", 1};
    }
    const long current = toNumber(variable(name).value_or("0")).value_or(0);
    env_[name] = std::to_string(op == '+'   ? current + *number
                                : op == '-' ? current - *number
                                            : *number);
    return same;
  }
  // set "name=value": the value ends at the last quote; set name=value: at the end, blanks
  // included.
  std::string assignment = args;
  if (assignment.starts_with("\"")) {
    size_t last = assignment.rfind('"');
    assignment = assignment.substr(1, last == 0 ? std::string::npos : last - 1);
  }
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    problem("set sem atribuição: " + assignment);
    return {{}, "Environment variable " + assignment + " not defined\r\n", 1};
  }
  const std::string name = toLowerAscii(assignment.substr(0, eq));
  const std::string value = assignment.substr(eq + 1);
  if (value.empty()) {
    env_.erase(name);
  } else {
    env_[name] = value;
  }
  return same;
}

// The file commands as our elevated steps use them; their messages are cmd's own.
SimulatedCmd::Outcome SimulatedCmd::fileCommand(const std::string& verb,
                                                const std::vector<std::string>& args) {
  // A switch is "/" and a letter or two ("/y"); a longer word is a path (of the host system,
  // whose paths may begin with "/" as well).
  std::vector<std::string> paths, switches;
  for (const std::string& arg : args) {
    const bool isSwitch =
        arg.starts_with("/") && arg.size() <= 3 && arg.find('/', 1) == std::string::npos;
    if (isSwitch) {
      switches.push_back(toLowerAscii(arg));
    } else {
      paths.push_back(arg);
    }
  }
  std::error_code ec;
  if (verb == "md" || verb == "mkdir") {
    if (paths.size() != 1 || !switches.empty()) problem("md não simulado");
    if (paths.empty() || std::filesystem::exists(paths[0], ec)) {
      return {{}, "A subdirectory or file already exists.\r\n", 1};
    }
    // With the extensions, cmd makes the missing folders above it too.
    std::filesystem::create_directories(paths[0], ec);
    if (ec) return {{}, "Access is denied.\r\n", 1};
    host_.changed("md", paths);
    return {};
  }
  if (verb == "del") {
    if (paths.size() != 1 || switches != std::vector<std::string>{"/f", "/q"}) {
      problem("del não simulado (só del /f /q <arquivo>)");
    }
    if (paths.empty() || !std::filesystem::is_regular_file(paths[0], ec)) {
      return {{}, "Could Not Find " + (paths.empty() ? "" : paths[0]) + "\r\n", 0};
    }
    return std::filesystem::remove(paths[0], ec) ? Outcome{}
                                                 : Outcome{{}, "Access is denied.\r\n", 1};
  }
  if (verb == "copy") {
    // Without /y, cmd asks before it overwrites, as the user's COPYCMD may tell it to.
    if (paths.size() != 2 || switches != std::vector<std::string>{"/b", "/y"}) {
      problem("copy não simulado (só copy /b /y <origem> <destino>)");
    }
    Result<std::string> bytes = paths.size() == 2 ? readFile(paths[0]) : Result<std::string>{};
    if (paths.size() != 2 || !bytes.ok()) {
      return {"The system cannot find the file specified.\r\n        0 file(s) copied.\r\n", {}, 1};
    }
    if (Error err = replaceFileContent(paths[1], bytes.value)) {
      return {"Access is denied.\r\n        0 file(s) copied.\r\n", {}, 1};
    }
    host_.changed("copy", paths);
    return {"        1 file(s) copied.\r\n", {}, 0};
  }
  // rd without /s: only an empty folder goes.
  if (paths.size() != 1 || !switches.empty()) problem("rd não simulado (só rd <pasta>)");
  if (paths.empty() || !std::filesystem::is_directory(paths[0], ec)) {
    return {{}, "The system cannot find the file specified.\r\n", 2};
  }
  if (!std::filesystem::is_empty(paths[0], ec)) return {{}, "The directory is not empty.\r\n", 145};
  std::filesystem::remove(paths[0], ec);
  host_.changed("rd", paths);
  return {};
}

// start "" /wait "<program>" <arguments>: the program, waited for. The first quoted word is
// the window's title, so a quoted program needs the empty one before it.
SimulatedCmd::Outcome SimulatedCmd::start(const std::string& rest) {
  auto [title, afterTitle] = splitFirstWord(rest);
  auto [option, afterOption] = splitFirstWord(afterTitle);
  auto [program, arguments] = splitFirstWord(afterOption);
  if (title != "\"\"" || !equalsIgnoringCase(option, "/wait")) {
    problem("start não simulado (só start \"\" /wait <programa> ...)");
    return {{}, {}, 1};
  }
  std::optional<std::string> path = host_.find(unquote(program));
  if (!path) {
    return {{}, "The system cannot find the file " + unquote(program) + ".\r\n", 9009};
  }
  Outcome outcome = host_.run(*path, arguments, {});
  errorlevel_ = outcome.exitCode;
  return outcome;
}

SimulatedCmd::Outcome SimulatedCmd::executeIf(const Node& node, const std::string& input) {
  const std::vector<std::string>& c = node.condition;
  const std::string kind = toLowerAscii(c.at(0));
  bool holds = false;
  if (kind == "defined") {
    if (!extensions_) {
      problem("if defined sem as extensões do cmd");
      aborted_ = true;
      return {};
    }
    holds = variable(c.at(1)).has_value() && !equalsIgnoringCase(c.at(1), "errorlevel");
  } else if (kind == "errorlevel") {
    holds = errorlevel_ >= toNumber(c.at(1)).value_or(0);
  } else if (kind == "exist" || kind == "cmdextversion") {
    problem("if " + kind + " não é simulado");
  } else if (c.size() == 3 || c[0].find("==") != std::string::npos) {
    std::string a = c[0], op = "==", b;
    if (c.size() == 3) {
      op = toLowerAscii(c[1]);
      b = c[2];
      if (op != "==" && !extensions_) {
        problem("if " + op + " sem as extensões do cmd");  // "... was unexpected at this time."
        aborted_ = true;
        return {};
      }
    } else {
      b = a.substr(a.find("==") + 2);
      a = a.substr(0, a.find("=="));
    }
    auto x = toNumber(a), y = toNumber(b);
    const int order = x && y ? (*x < *y ? -1 : *x > *y ? 1 : 0) : a.compare(b);
    holds = op == "=="    ? a == b
            : op == "equ" ? order == 0
            : op == "neq" ? order != 0
            : op == "lss" ? order < 0
            : op == "leq" ? order <= 0
            : op == "gtr" ? order > 0
                          : order >= 0;
  }
  if (holds == node.negate) return {{}, {}, 0};
  return execute(node.children.at(0), input);
}

SimulatedCmd::Outcome SimulatedCmd::executeFor(const Node& node, const std::string& input) {
  if (!extensions_) {
    problem("for /l sem as extensões do cmd");
    aborted_ = true;
    return {};
  }
  Outcome all;
  if (node.step == 0) {
    problem("for /l sem fim");
    return all;
  }
  for (long n = node.from; node.step > 0 ? n <= node.to : n >= node.to; n += node.step) {
    // The loop's variable, in the body as written: "%i" (and its forms "%~i") by the number.
    std::string body;
    const std::string source = node.bodySource;
    for (size_t k = 0; k < source.size(); ++k) {
      if (source[k] == '%' && k + 1 < source.size() && source[k + 1] == node.variable) {
        body += std::to_string(n);
        ++k;
      } else {
        body += source[k];
      }
    }
    Parser parser{body, host_};
    parser.depth = 0;
    Node round = parser.sequence();
    if (parser.failed) {
      aborted_ = true;
      return all;
    }
    Outcome outcome = execute(round, input);
    all.out += outcome.out;
    all.err += outcome.err;
    all.exitCode = outcome.exitCode;
    if (aborted_) break;
  }
  return all;
}

}  // namespace orvane
