// Shows one dialog through the program's own dialog host, in a process of its own, and
// ends when that dialog ends: exit code 0, or 2 when WebView2 is unavailable. The Windows
// tests start it with no WebView2Loader.dll beside it, so it finds WebView2 the way the
// program does on a PC with only the runtime installed.
#include <cstdio>

#include "ui/ui.h"

int wmain() {
  using namespace orvane;
  uiOpts o;
  o.title = "Orvane Connect — Teste";
  o.width = 380;
  o.height = 260;
  o.html =
      "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
      "<h1>Conexão pronta</h1><p>Roteador: Fábrica Norte</p>"
      "<p>Endereços acessíveis: 10.20.0.0/16</p>"
      "<button onclick=\"goClose()\">Fechar</button></body></html>";
  o.binds = [](const uiHandle& h) { return uiHandlers{{"goClose", uiAction([h] { h.Close(); })}}; };
  Error err = runUI(o);
  if (err) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return err.is(errUIUnavailable) ? 2 : 1;
  }
  return 0;
}
