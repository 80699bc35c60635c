// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The state at a glance, without opening a dialog: the server joined (or that
// none answers), the input and output devices, and whether notes passed in
// the last seconds. The icon's tooltip and its description for assistive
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
    // `told` is called with the text now, and whenever it changes.
    StateWatch(QObject *parent, QString caption, std::function<void(const QString &)> told);

private:
    void look();
    QString caption_;
    std::function<void(const QString &)> told_;
    QTimer timer_;
    QString said_;
    uint64_t cyclesWithInput_ = 0;
    int quietLooks_ = 0; // looks since a cycle last passed input
};

} // namespace platform
