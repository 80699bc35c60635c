// Built without the desktop front end: always headless.
#include "desktop.h"

namespace platform {

std::unique_ptr<FrontEnd> makeDesktopFrontEnd(int &, char **) { return nullptr; }

} // namespace platform
