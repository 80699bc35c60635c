// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "display_check.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace platform {

std::string environment(const char *name) {
    const char *value = getenv(name);
    return value ? value : "";
}

namespace {

// The client libraries are loaded here only, in the child that asks: the
// program itself maps none of them unless it runs on a display.
template <typename Function> Function symbol(void *library, const char *name) {
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

bool waylandAnswers() {
    void *library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    auto connect = symbol<void *(*)(const char *)>(library, "wl_display_connect");
    auto roundTrip = symbol<int (*)(void *)>(library, "wl_display_roundtrip");
    auto disconnect = symbol<void (*)(void *)>(library, "wl_display_disconnect");
    if (!connect || !roundTrip || !disconnect)
        return false;
    void *display = connect(nullptr);
    if (!display)
        return false;
    bool answers = roundTrip(display) >= 0;
    disconnect(display);
    return answers;
}

// xcb_connect makes the whole handshake: the server has answered once it
// returns a connection without an error.
bool xAnswers() {
    void *library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    auto connect = symbol<void *(*)(const char *, int *)>(library, "xcb_connect");
    auto hasError = symbol<int (*)(void *)>(library, "xcb_connection_has_error");
    auto disconnect = symbol<void (*)(void *)>(library, "xcb_disconnect");
    if (!connect || !hasError || !disconnect)
        return false;
    void *connection = connect(nullptr, nullptr);
    bool answers = connection && hasError(connection) == 0;
    if (connection)
        disconnect(connection);
    return answers;
}

// Whether Qt has its Wayland platform here: without it, Qt goes to X.
bool qtHasWayland() {
#ifdef VANTREL_QT_PLUGINS
    return access(VANTREL_QT_PLUGINS "/platforms/libqwayland-generic.so", R_OK) == 0;
#else
    return true;
#endif
}

} // namespace

DisplayAnswer checkDisplay() {
    // Qt's choice: QT_QPA_PLATFORM's first platform, else Wayland where a
    // compositor is named and Qt has its platform, else X.
    std::string platform = environment("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find_first_of(":;"));
    if (!platform.empty() && platform != "xcb" && platform.rfind("wayland", 0) != 0)
        return DisplayAnswer::AskQt;
    bool wayland = platform.empty() ? !environment("WAYLAND_DISPLAY").empty() && qtHasWayland()
                                    : platform.rfind("wayland", 0) == 0;
    if (wayland && waylandAnswers())
        return DisplayAnswer::Answers;
    // Named, Wayland is all Qt tries; chosen by Qt itself, X comes next.
    if (!platform.empty() && wayland)
        return DisplayAnswer::Silent;
    return !environment("DISPLAY").empty() && xAnswers() ? DisplayAnswer::Answers : DisplayAnswer::Silent;
}

} // namespace platform
