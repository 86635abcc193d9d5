// The router picker and the screen for an account without routers.
#include <nlohmann/json.hpp>

#include "core/desktop.h"
#include "core/product.h"
#include "platform/dialogs.h"
#include "screens/page_kit.h"
#include "screens/pages.h"
#include "screens/ui_screens.h"
#include "ui/ui_js.h"

namespace orvane {
namespace {

// What the picker page receives for each router, in list order:
//   [{"id":"rt-001","name":"Fábrica Norte","online":true}, ...]
std::string pickerItems(const std::vector<backendDevice>& devices) {
  nlohmann::json items = nlohmann::json::array();
  for (const backendDevice& d : devices) {
    items.push_back({{"id", d.ID}, {"name", d.Name}, {"online", d.Online}});
  }
  return uiJS(items);
}

}  // namespace

Result<const backendDevice*> uiPickDevice(const std::vector<backendDevice>& devices) {
  std::string body =
      fillTokens(pageTemplate(pickerHTML(), pickerJS()), {{"__DEVICES__", pickerItems(devices)}});
  // The handlers keep the ids, not the caller's list: a late call can't reach that list.
  std::vector<std::string> ids;
  for (const backendDevice& d : devices) ids.push_back(d.ID);
  auto chosen = makeResult(std::optional<std::size_t>());
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 440;
  o.height = 520;
  o.html = uiPage(pickerCSS(), body);
  o.binds = [chosen, ids = std::move(ids)](const uiHandle& h) {
    return uiHandlers{{"goPick", uiAction1([chosen, ids, h](const std::string& id) {
                         std::optional<std::size_t> found;
                         for (std::size_t i = 0; i < ids.size() && !found; ++i) {
                           if (ids[i] == id) found = i;
                         }
                         chosen->answer(h, found);  // an unknown id closes with nothing chosen
                       })},
                      {"goCancel", uiAction([chosen, h] { chosen->answer(h, std::nullopt); })}};
  };
  if (Error err = runUI(std::move(o))) return {nullptr, err};
  std::optional<std::size_t> index = chosen->get();
  return {index ? &devices[*index] : nullptr, {}};
}

const backendDevice* pickDevice(const std::vector<backendDevice>& devices) {
  if (devices.size() == 1) return &devices[0];
  Result<const backendDevice*> page = uiPickDevice(devices);
  if (page.ok()) return page.value;
  std::vector<std::string> rows;
  for (const backendDevice& d : devices) {
    rows.push_back(d.Name + " (" + (d.Online ? "online" : "offline") + ")");
  }
  // The chosen row itself, not the first row with its text: two routers with the same name
  // and state stay two choices.
  std::optional<std::size_t> row = nativeDialogs().list(
      "Orvane Connect — Selecionar site", "Selecione o site ao qual deseja conectar:", rows);
  if (!row || *row >= devices.size()) return nullptr;
  return &devices[*row];
}

void showEmptyAccount(const Config& c) {
  std::string panelURL = c.PanelURL;
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 400;
  o.height = 430;
  o.html = uiPage(emptyAccountCSS(), pageTemplate(emptyAccountHTML()));
  o.binds = [panelURL](const uiHandle& h) {
    return uiHandlers{{"goBuy", uiAction([panelURL, h] {
                         openURL(panelURL + "/assinatura");
                         h.Close();
                       })},
                      {"goSupport", uiAction([h] {
                         openURL("mailto:" + std::string(kSupportEmail));
                         h.Close();
                       })},
                      // Escape: the dialog ends as when its window is closed.
                      {"goClose", uiAction([h] { h.Close(); })}};
  };
  if (!runUI(std::move(o))) return;
  nativeDialogs().message(DialogKind::kError, "Orvane Connect",
                          "Nenhum roteador encontrado na sua conta.\nAcesse o painel para "
                          "adquirir um roteador.");
}

}  // namespace orvane
