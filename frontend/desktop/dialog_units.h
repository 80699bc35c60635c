// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Dialog units to pixels, from the dialog font's metrics: a horizontal unit
// is a quarter of the font's average character width, a vertical unit an
// eighth of its height.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>

namespace platform {

class DialogUnits {
public:
    explicit DialogUnits(const QFont &font) {
        QFontMetrics metrics(font);
        int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        baseWidth_ = (width / 26 + 1) / 2;
        baseHeight_ = metrics.height();
    }
    int x(int units) const { return units * baseWidth_ / 4; }
    int y(int units) const { return units * baseHeight_ / 8; }
    QRect rect(int ux, int uy, int ucx, int ucy) const { return QRect(x(ux), y(uy), x(ucx), y(ucy)); }

private:
    int baseWidth_;
    int baseHeight_;
};

} // namespace platform
