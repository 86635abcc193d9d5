// Pages that fail in the real browser: a script error or a document that does not load is
// logged and ends its dialog as closed, so no broken window keeps the dialog lock.
#include "platform/files.h"
#include "screens/page_kit.h"
#include "screens/ui_screens.h"
#include "tests/screens/screen_fixture.h"

namespace orvane {
namespace {

using PageFailure = ScreenTest;

uiOpts dialog(const std::string& body) {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 380;
  o.height = 300;
  o.html = uiPage("", body);
  return o;
}

std::string logText(const ConfigFixture& files) {
  return readFile(files.dir.file("log.txt")).value;
}

TEST_F(PageFailure, AScriptErrorEndsTheDialogAsClosedAndTheNextOneShows) {
  bool cancelled = false;
  uiOpts o =
      dialog("<p id=\"p\">quebrada</p><script>var devices=null;devices.forEach(f);</script>");
  o.binds = [&cancelled](const uiHandle&) {
    return uiHandlers{{"goCancel", uiAction([&cancelled] { cancelled = true; })}};
  };
  Screen<Error> broken([&] { return runUI(o); });
  EXPECT_FALSE(broken.result());
  EXPECT_FALSE(cancelled);
  std::string log = logText(files);
  EXPECT_NE(log.find(" ERRO página \"Orvane Connect\": Uncaught TypeError: Cannot read "
                     "properties of null (reading 'forEach') (linha "),
            std::string::npos)
      << log;

  // The lock is free; a script error that a screen's own call causes through Eval is the
  // caller's, not the page's, and ends nothing.
  uiHandle next = showPage(dialog("<p id=\"n\">próxima</p>"), "!!document.getElementById('n')");
  next.Eval("window.naoExiste()");
  drainUIThread();
  EXPECT_EQ(textOf("n"), "próxima");
  EXPECT_FALSE(next.Done()->isSet());
  closeOpenDialog();
  EXPECT_EQ(logText(files), log);
}

TEST_F(PageFailure, APageTooLargeForTheWindowIsRefusedAndThePickerAsksNatively) {
  // Some 30,000 routers with long names: more than the browser takes as one document.
  std::vector<backendDevice> devices(30000);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].ID = "rt-" + std::to_string(i);
    devices[i].Name = std::string(80, 'n');
  }
  Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
  Result<const backendDevice*> refused = screen.result();
  EXPECT_TRUE(refused.err.is(errUIPageTooLarge)) << refused.err.text();
  EXPECT_FALSE(browser().visible());

  // The picker then offers the same routers in the system's list, and the last one counts.
  FakeDialogs native;
  ScopedSeam<NativeDialogs> nativeSeam{replaceNativeDialogs, native};
  native.answer("29999");
  Screen<const backendDevice*> picked([&] { return pickDevice(devices); });
  EXPECT_EQ(picked.result(), &devices[29999]);
  ASSERT_EQ(native.shown().size(), 1u);
  EXPECT_EQ(native.shown()[0].dialog, "list");
}

}  // namespace
}  // namespace orvane
