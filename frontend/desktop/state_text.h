// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The state at a glance, without opening a dialog: the server joined (or that
// none answers), the input and output devices, and whether notes reached the
// output in the last seconds, came in with nowhere to go, or none came. The icon's tooltip and its description for assistive
// technology say it, and follow it while it changes.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "frontend/desktop.h"

namespace platform {

// Where the watches learn the box's state from (none: nothing is said).
void tellStateBy(BoxStateSource source);

class StateWatch : public QObject {
public:
    // `told` is called now, and whenever the state changes, with the text
    // under the caption (a tooltip's), and without it (a description's: the
    // caption is the icon's name already).
    using Told = std::function<void(const QString &withCaption, const QString &state)>;
    StateWatch(QObject *parent, QString caption, Told told);

private:
    void look();
    QString caption_;
    Told told_;
    QTimer timer_;
    QString said_;
    struct Lately {
        uint64_t count = 0;
        int looks = 3; // since the count last moved; at first, none lately
        void look(uint64_t now);
    };
    Lately notesIn_, notesOut_;
};

} // namespace platform
