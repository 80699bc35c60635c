// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the desktop start-up is measured against: a minimal Qt 6 window that
// also opens and activates a JACK client, as Vantrel does before its icon
// shows.
// With "caption" it also draws the title inside, in the default font, as the
// icon window draws its caption.
// Usage: minimal_qt_window TITLE [caption]
#include <jack/jack.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "caption") == 0))
        return 2;
    bool caption = argc == 3;
    jack_client_t *client = jack_client_open("minimal", JackNoStartServer, nullptr);
    if (client)
        jack_activate(client);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argv[1]);
    window.resize(96, 62);
    if (caption)
        (new QLabel(argv[1], &window))->move(8, 40);
    window.show();
    int code = app.exec();
    if (client)
        jack_client_close(client);
    return code;
}
