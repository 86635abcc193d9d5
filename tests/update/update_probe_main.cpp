// Test program: the program's own entry with the real tray, whose ready callback runs the
// update at once, as after "Atualizar": the installer comes from a file instead of the
// network (ORVANE_PROBE_INSTALLER), the elevated cmd.exe and its tools from the folder
// ORVANE_PROBE_SYSTEM (Wine's cmd.exe and our tool doubles), the program files folder is
// ORVANE_PROBE_PROGRAM_FILES, and the signature is checked for real. It writes to
// ORVANE_PROBE_RECORD the time (FILETIME ticks) at which the elevated start returned, or the
// failure's title; the process then ends as the product's does. With
// ORVANE_PROBE_REPLACE_WITH, a program of the user replaces the checked installer with that
// file right after the check, as the elevation prompt opens.
#include <windows.h>

#include <string>
#include <thread>

#include "app/entry.h"
#include "app/update_flow.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/startup.h"
#include "tests/ui/fake_host.h"

namespace {

using namespace orvane;

std::string variable(const char* name) { return environmentVariable(name).value_or(""); }

void record(const std::string& text) { replaceFileContent(variable("ORVANE_PROBE_RECORD"), text); }

// Every request is answered with the installer's bytes, in pieces, as a download would be.
class InstallerFromFile final : public HttpTransport {
 public:
  Result<HttpAnswer> exchange(const HttpExchange& exchange) override {
    Result<std::string> bytes = readFile(variable("ORVANE_PROBE_INSTALLER"));
    if (!bytes.ok()) return {{}, bytes.err};
    HttpAnswer answer;
    answer.status = 200;
    for (std::size_t at = 0; at < bytes.value.size(); at += 65536) {
      if (Error err = exchange.sink(std::string_view(bytes.value).substr(at, 65536))) {
        return {{}, err};
      }
    }
    return {answer, {}};
  }
};

// The system's own starts, with the elevated commands' tools taken from the test's folder.
class TestSystemFolder final : public ProcessRunner {
 public:
  ProcessOutput runHidden(const std::string& program,
                          const std::vector<std::string>& args) override {
    return platformProcessRunner().runHidden(program, args);
  }
  Error shellExecElevated(const std::string& exe, const std::string& parameters,
                          bool wait) override {
    if (std::string other = variable("ORVANE_PROBE_REPLACE_WITH"); !other.empty()) {
      const std::string setup = temporaryDirectory().value + "\\OrvaneConnect-Setup.exe";
      if (Error err = replaceFileContent(setup, readFile(other).value)) {
        record("falha: substituição " + err.text());
        return err;
      }
    }
    Error err = platformProcessRunner().shellExecElevated(exe, parameters, wait);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    if (!err) {
      record(std::to_string((static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
                            now.dwLowDateTime));
    }
    return err;
  }
  std::string systemDirectory() override { return variable("ORVANE_PROBE_SYSTEM"); }
  Result<std::string> programFilesDirectory() override {
    return {variable("ORVANE_PROBE_PROGRAM_FILES")};
  }
};

// A failure's message is recorded instead of shown, and the probe then ends (the product
// would go on running with the message on screen).
class RecordedMessages final : public CancellingDialogs {
 public:
  void message(DialogKind, const std::string& title, const std::string& text) override {
    record("falha: " + title + " " + text);
    tray().quit();
  }
};

void onReady() {
  std::thread([] {
    doUpdateWork(latestInfo{"2.3.0", "https://downloads.test/OrvaneConnect-Setup.exe"}, uiHandle{});
  }).detach();
}

}  // namespace

int main() {
  // Never destroyed, like the program's own objects: tasks may still use them at the end.
  static FakeHost* host = new FakeHost;  // no pages: a failure goes to RecordedMessages
  host->createSucceeds = false;
  replaceHostWindow(host);
  replaceHttpTransport(new InstallerFromFile);
  replaceProcessRunner(new TestSystemFolder);
  replaceNativeDialogs(new RecordedMessages);
  endProcess(runApp(platformStartupSystem(), tray(), onReady));
}
