#pragma once
// The three ways out of a connection: disconnect, sign-out and quit. Each caller asks the
// user first; all three leave no tunnel service, no industrial address and no tunnel
// configuration behind whenever the removal succeeds.
namespace orvane {

// The message of a disconnect or sign-out that cannot run because another connect,
// disconnect or sign-out runs: shown instead of its question, or after a confirmation
// that came too late, so that no confirmed action is dropped without a word.
inline constexpr const char* kAnotherFlowRuns =
    "Aguarde: outra operação do Orvane Connect está em andamento.";

// Asks "disc" with the connected site and disconnects when the user confirms. While another
// flow runs it only says so (kAnotherFlowRuns), before asking or after a confirmation.
void askDisconnect();
// Asks "logout" and signs out when the user confirms, with the same message while another
// flow runs.
void askLogout();
// Removes the tunnel and forgets the connected site (the account stays signed in). False,
// without doing anything, while another flow runs.
bool disconnect();
// Removes an installed tunnel and forgets the site and the account's token. False, without
// doing anything, while another flow runs.
bool logoutAccount();
// Removes an installed tunnel and asks the tray to quit; the settings stay as they are. A
// second call while the first runs does nothing.
void quitApp();
// True from the start of quitApp on: the tunnel that goes away then is the program's doing.
bool quitting();
// A new run of the program: no quit asked yet.
void resetQuitForNewRun();

}  // namespace orvane
