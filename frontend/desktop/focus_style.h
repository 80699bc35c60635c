// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The desktop's style, with keyboard focus seen on every control: a focused
// push button is ringed inside its frame, on its face, in the button's text
// colour, and the default button has a border of the window's text colour
// around it, so that both stand out and never look alike, in light, dark
// and high-contrast palettes. Fields and lists show their focus as the
// style does.
#pragma once

#include <QProxyStyle>

namespace platform {

class FocusStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};

} // namespace platform
