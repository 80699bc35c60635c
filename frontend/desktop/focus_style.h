// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The desktop's style, with keyboard focus seen on every control: a focused
// push button is ringed in the palette's highlight colour (in light and dark
// palettes alike), inside its frame, so that it differs from the default
// button's own border. Fields and lists show their focus as the style does.
#pragma once

#include <QProxyStyle>

namespace platform {

class FocusStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};

} // namespace platform
