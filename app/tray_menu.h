#pragma once
// The tray's menu and the status loop that keeps icon, tooltip and menu in step with the
// tunnel service.
#include "platform/tray.h"

namespace orvane {

// The menu items that code outside the menu loop changes. Written once by onReady before
// any task that reads them starts, and only read afterwards.
extern TrayItem mStatus;      // "Status: ..." (disabled)
extern TrayItem mUpdate;      // "⬆ Atualizar para v..." (hidden until an update is known)
extern TrayItem mIP;          // "Rede acessível: ..." (disabled)
extern TrayItem mIndustrial;  // "IP industrial: ... (clique p/ copiar)"
extern TrayItem mConnect;
extern TrayItem mSwitch;
extern TrayItem mDisconnect;

inline constexpr const char* kStartTooltip = "Orvane Connect v2.2.1 — acesso remoto industrial";

// The tray's ready callback: sets the icon, builds the menu, decides between the panel and
// the native menu, and starts the menu loop and the status loop.
void onReady();
// One status pass: icon, status line, address lines, action items and tooltip from one
// service query (and, while connected, the settings). Passes run one at a time and
// remember the ones before: a service that stays stopped for three passes is shown as
// "Túnel parado", a tunnel that stops running without the program asking is announced once,
// and a configuration left without its tunnel is deleted.
void refresh();
// Whether the tray shows "Túnel parado" now (the tray panel shows the same).
bool tunnelShownStopped();
// The flows call this as they begin to change the tunnel (connect, disconnect, sign-out,
// quit, update): what the service does from then on is the program's own doing, never a
// lost connection.
void tunnelChangeBegins();
// Forever: refresh, then 5 seconds of sleep.
[[noreturn]] void statusLoop();
// Takes the menu's clicks one at a time until a confirmed quit (or the tray's end).
void menuLoop();

}  // namespace orvane
