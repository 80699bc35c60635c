// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the desktop start-up is measured against: a minimal Qt 6 window that
// also opens and activates a JACK client, as Vantrel does before its icon
// shows.
// Usage: minimal_qt_window TITLE
#include <jack/jack.h>

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    jack_client_t *client = jack_client_open("minimal", JackNoStartServer, nullptr);
    if (client)
        jack_activate(client);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argv[1]);
    window.resize(96, 62);
    window.show();
    int code = app.exec();
    if (client)
        jack_client_close(client);
    return code;
}
