#include "platform/tray.h"

namespace orvane {

// Linux has no notification area for us: the native build runs headless, the icon,
// tooltip and menu kept in memory by the facility itself, the ready callback on a task of
// its own and the caller blocked until quit.
TrayFacility& platformTray() {
  static TrayFacility instance;
  return instance;
}

}  // namespace orvane
