#pragma once
// A small cmd.exe for the simulated Windows, as strict as the real one where our elevated
// commands depend on it:
// - the command line after "/c": with /s the first and the last quote are dropped; without
//   it, a lone quoted name of an existing program with a blank keeps its quotes, anything else
//   loses the first and the last quote (so an unquoted "&" or "(" in a path splits it);
// - the switches /d (no AutoRun), /e:on|off and /v:on|off against the user's registry;
// - "%name%" is replaced by the environment before anything else is read, in the command-line
//   rules ("%" pairs with the next "%"; an unknown name stays as written) or the batch rules
//   ("%%" is one "%", an unknown name is dropped); "!name!" with delayed expansion;
// - quotes, "^", "&", "&&", "||", "|", "( )", ">nul", "2>nul", "2>&1"; "if" and "for /l"
//   take the rest of the line as their command, as cmd does;
// - a program named without a path is looked up in the current folder first, then the
//   system folder, with the extensions .COM .EXE .BAT .CMD;
// - batch files are read in the console's code page, 850 (Portuguese Windows), and must end
//   every line with CR LF; "goto" works only there;
// - the file commands "md", "del /f /q", "copy /b /y" and "rd" on real files, and
//   "start "" /wait <program> ..." (the only way cmd waits for a windowed program).
// Programs are run by the simulated system, which parses their arguments by the Windows rules.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Batch text as cmd reads it: bytes of code page 850 to UTF-8, and back (nullopt when a
// character has no place in that code page).
std::string decodeCp850(std::string_view bytes);
std::optional<std::string> encodeCp850(std::string_view utf8);

class SimulatedCmd {
 public:
  struct Outcome {
    std::string out, err;
    int exitCode = 0;
  };
  // What the simulated system does for the cmd it starts.
  struct Host {
    // Runs the program at `path` with the argument text cmd passes (quotes kept).
    std::function<Outcome(const std::string& path, const std::string& argumentText,
                          const std::string& input)>
        run;
    // The full path of a program named `word` (quotes removed), or nullopt: cmd's look-up.
    std::function<std::optional<std::string>(const std::string& word)> find;
    // The bytes of a batch file as they stand when cmd opens it; nullopt when missing.
    std::function<std::optional<std::string>(const std::string& path)> readBatch;
    std::function<void(const std::string& problem)> problem;
    // Told after "md" made a folder, "rd" removed one ({folder}) or "copy" copied a file
    // ({source, destination}), so that the system can keep what it knows of them.
    std::function<void(const std::string& verb, const std::vector<std::string>& paths)> changed;
  };
  // The user's settings an elevated cmd reads when not told otherwise.
  struct UserSettings {
    std::map<std::string, std::string> environment;  // names compared without case
    std::string autoRun;                             // Command Processor\AutoRun
    bool delayedExpansion = false;                   // Command Processor\DelayedExpansion = 1
    bool extensionsOff = false;                      // Command Processor\EnableExtensions = 0
  };

  SimulatedCmd(Host host, UserSettings user) : host_(std::move(host)), user_(std::move(user)) {}

  // Runs cmd.exe with `parameters` (its command line after the program name); returns the
  // text the switches made it run, for inspection.
  std::string run(const std::string& parameters);

 private:
  struct Node;
  struct Parser;

  std::string expandPercentCommandLine(const std::string& line) const;
  std::string expandPercentBatch(const std::string& line) const;
  std::string expandDelayed(const std::string& text) const;
  std::optional<std::string> variable(const std::string& name) const;

  void runLine(const std::string& line, bool inBatch);
  void runBatch(const std::string& bytes);  // as read from the file, in code page 850
  Outcome execute(const Node& node, const std::string& input);
  Outcome executeSimple(const Node& node, const std::string& input);
  Outcome executeIf(const Node& node, const std::string& input);
  Outcome executeFor(const Node& node, const std::string& input);
  Outcome internal(const std::string& verb, const std::string& rest);
  Outcome fileCommand(const std::string& verb, const std::vector<std::string>& args);
  Outcome start(const std::string& rest);
  void problem(const std::string& text) const { host_.problem(text); }

  Host host_;
  UserSettings user_;
  std::map<std::string, std::string> env_;  // keys in lower case
  bool extensions_ = true, delayed_ = false, inBatch_ = false;
  int errorlevel_ = 0;
  std::optional<std::string> jump_;  // a goto's label, for the batch runner
  bool aborted_ = false;             // a syntax error ends the line (and the batch)
  int steps_ = 0;
};

}  // namespace orvane
