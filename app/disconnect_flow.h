#pragma once
// The three ways out of a connection: disconnect, sign-out and quit. Each caller asks the
// user first; all three leave no tunnel service, no industrial address and no tunnel
// configuration behind whenever the removal succeeds.
namespace orvane {

// Asks "disc" with the connected site and disconnects when the user confirms.
void askDisconnect();
// Removes the tunnel and forgets the connected site (the account stays signed in).
void disconnect();
// Removes an installed tunnel and forgets the site and the account's token.
void logoutAccount();
// Removes an installed tunnel and asks the tray to quit; the settings stay as they are.
void quitApp();

}  // namespace orvane
