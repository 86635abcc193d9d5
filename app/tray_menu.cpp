#include "app/tray_menu.h"

namespace orvane {

void onReady() {
  // The menu, the status loop and the update checker are added here as they are built.
}

}  // namespace orvane
