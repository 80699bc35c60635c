// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "focus_style.h"

#include <QPainter>
#include <QPen>
#include <QStyleOption>

namespace platform {

void FocusStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // The default button: a border of the window's text colour around its
    // frame, as heavy as the classic one.
    if (button->features & QStyleOptionButton::DefaultButton) {
        painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1.5));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
    }
    // The focus: a ring inside the frame, on the face, in the colour of the
    // button's text, which stands out from the face in every palette (a
    // highlight colour need not: it is chosen to stand out from text).
    if (option->state & State_HasFocus) {
        painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 2));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(4, 4, -4, -4), 2, 2);
    }
    painter->restore();
}

} // namespace platform
