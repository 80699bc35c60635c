// The widgets of the desktop front end: the program's icon with its system
// menu, and dialogs drawn from their templates.
#pragma once

#include <QDialog>
#include <QMenu>
#include <QPixmap>

#include <map>
#include <memory>

#include "windows.h"

namespace platform {

QPixmap iconPixmap(HICON icon);

// A menu of the windowing layer as a Qt menu; choosing an item chooses it
// from `owner`'s system menu.
void fillMenu(QMenu *menu, HMENU source, HWND owner);

class IconWidget {
public:
    virtual ~IconWidget() = default;
};

std::unique_ptr<IconWidget> makeIcon(HWND window, bool inTray);

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(HWND dialog);
    ~DialogWidget() override;
    // Shows what the windowing layer now holds for `control`.
    void refresh(HWND control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override {}

private:
    HWND dialog_;
    std::map<HWND, QWidget *> widgets_;
    std::map<QObject *, HWND> handles_;
};

} // namespace platform
