// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The widgets of the desktop front end: the program's icon with its system
// menu, and dialogs drawn from their templates.
#pragma once

#include <QAccessible>
#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPoint>

#include <map>
#include <memory>
#include <optional>

#include "windows.h"

namespace platform {

struct Window;

QPixmap iconPixmap(HICON icon);
// The icon at every size a desktop asks for.
QIcon iconOf(HICON icon);

// A menu of the windowing layer as a Qt menu; choosing an item chooses it
// from `owner`'s system menu.
void fillMenu(QMenu *menu, HMENU source, HWND owner);

class IconWidget {
public:
    virtual ~IconWidget() = default;
    virtual bool inTray() const = 0;
    // Where an icon window is on the screen (a tray icon has no place).
    virtual std::optional<QPoint> place() const { return std::nullopt; }
    // The system menu's Move.
    virtual void startMove() {}
    // Its window, where it is one (a tray icon is none).
    virtual QWidget *widget() { return nullptr; }
};

// What assistive technology is told of an icon window (a factory for
// QAccessible, installed while the desktop runs).
QAccessibleInterface *iconAccessibility(const QString &className, QObject *object);

// An icon window goes to `place` when one is given (where it was before a
// tray took it).
std::unique_ptr<IconWidget> makeIcon(HWND window, bool inTray, std::optional<QPoint> place = std::nullopt);

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(HWND dialog);
    ~DialogWidget() override;
    // Shows what the program changed in `control` since it was last shown,
    // and whether it has the focus. What the person did is in the widget
    // already and stays as it is.
    void refresh(HWND control);
    // Its window was destroyed from outside: the dialog ends as its Cancel
    // ends it, or (the About box has none) its OK.
    void goneFromOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override {}

private:
    void nameFields(const Window &dialog);
    HWND dialog_;
    std::map<HWND, QWidget *> widgets_;
    std::map<QObject *, HWND> handles_;
    // The program's changes each widget shows; later ones are applied.
    std::map<HWND, unsigned> shownChanges_;
    bool activated_ = false;
    bool refreshing_ = false; // the program's changes are being shown
};

} // namespace platform
