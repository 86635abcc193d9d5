#pragma once
// The connect flow: from a click on "Conectar" to a running tunnel into the chosen router's
// network, or to a failure screen naming what went wrong with a short code.
#include <string>

#include "backend/devices.h"
#include "core/config.h"
#include "ui/ui.h"

namespace orvane {

// One connect, disconnect or sign-out at a time (busy under busyMu). takeBusy tests and
// sets the flag; false when another flow holds it, and the caller then returns silently.
bool takeBusy();
void releaseBusy();
// Whether one of them runs now (for tests and diagnostics; it may change right after).
bool flowRunning();

// A failure the user sees: its code and description; each is logged first.
struct ConnectFailure {
  const char* code;
  const char* description;
};
// Listing the routers failed (not a rejected token).
inline constexpr ConnectFailure kE100{
    "E-100", "Servidor inacessível. Verifique sua internet e tente novamente."};
// The tunnel script was not written, or its elevation prompt refused.
inline constexpr ConnectFailure kE102{
    "E-102",
    "O túnel seguro não foi estabelecido. Se a janela de permissão do Windows apareceu, "
    "confirme-a e tente novamente."};
// The access configuration could not be fetched (not a rejected token) or is unusable.
inline constexpr ConnectFailure kE103{
    "E-103",
    "Não foi possível obter a configuração de acesso. O servidor pode estar ocupado — tente "
    "novamente em instantes."};
// The configuration could not be written.
inline constexpr ConnectFailure kE104{
    "E-104",
    "Não foi possível salvar a configuração neste computador. Verifique permissões/antivírus "
    "e tente novamente."};
// The tunnel service did not run within 15 checks.
inline constexpr ConnectFailure kE105{
    "E-105",
    "O túnel foi instalado mas não iniciou. Verifique se o roteador está ligado e online e "
    "tente novamente."};

// The entry point: takes the busy flag, runs attempts while the user asks for a retry,
// refreshes the tray. Returns when the flow's last screen has closed.
void connectFlow();
// One attempt; true when the user asked for a retry on the failure screen.
bool tryConnect();
// The attempt from writing the configuration to the success screen; `prog` is the open
// progress screen (empty without pages).
bool finishConnect(Config& c, const backendDevice& dev, const wgConfigResponse& resp,
                   const uiHandle& prog);
// Shows the failure (page, or a native error box without a retry) and returns the retry flag.
bool connFail(const std::string& site, const std::string& code, const std::string& desc);

}  // namespace orvane
