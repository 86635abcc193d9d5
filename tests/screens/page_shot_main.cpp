// Shows a page file in the dialog host, over headless Chromium, and saves what a person
// would see as a PNG:
//   orvane_page_shot <page.html> <out.png> [width height [dpi]]
// The page goes through the host as a dialog does: logo token, measuring script, the
// window fitted to the content.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "ui/host_testing.h"
#include "ui/posix/chromium_host.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 3 && argc != 5 && argc != 6) {
    std::fprintf(stderr, "uso: %s <página.html> <saída.png> [largura altura [dpi]]\n", argv[0]);
    return 2;
  }
  Result<std::string> html = readFile(argv[1]);
  if (!html.ok()) {
    std::fprintf(stderr, "%s\n", html.err.text().c_str());
    return 1;
  }
  ChromiumHostOptions options;
  if (argc == 6) options.dpi = unsigned(std::atoi(argv[5]));
  ChromiumHost host(options);
  replaceHostWindow(&host);
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = argc >= 5 ? std::atoi(argv[3]) : 400;
  o.height = argc >= 5 ? std::atoi(argv[4]) : 480;
  o.html = html.value;
  Result<uiHandle> opened = runUIAsync(o);
  int status = 1;
  if (!opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.err.text().c_str());
  } else if (host.waitInPage("document.readyState==='complete'&&document.body.children.length>0")) {
    // The height fit follows the load; the page's own measure is the last thing it sends.
    host.waitInPage("true");
    Error saved = host.screenshot(argv[2]);
    if (saved) std::fprintf(stderr, "%s\n", saved.text().c_str());
    status = saved ? 1 : 0;
    opened.value.Close();
  }
  uiResetForTests([&host] { host.shutdown(); });
  replaceHostWindow(nullptr);
  return status;
}
