// The desktop front end, where the program was built with it and a display
// answers; otherwise nullptr, and the program runs headless.
#pragma once

#include <memory>

#include "frontend.h"

namespace platform {

std::unique_ptr<FrontEnd> makeDesktopFrontEnd(int &argc, char **argv);

} // namespace platform
