// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The desktop front end on Qt Widgets. The program's own loop drives Qt: when
// its queue is empty it lets Qt wait for the person, and what the person does
// becomes messages. The icon is a tray icon where the desktop has a tray,
// else a small window with the icon and the caption beneath it; either way
// its menu is the window's system menu.
#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <map>

#include "frontend/desktop.h"
#include "desktop_widgets.h"
#include "user/front_end.h"
#include "user/person.h"
#include "user/window_model.h"

namespace platform {
namespace {

// Woken from any thread by a posted event. When a signal asks the program
// to close, a message box that is up gives way, as if answered: its own
// loop would otherwise keep the close waiting for the person.
class Waker final : public QObject {
public:
    explicit Waker(QObject *parent) : QObject(parent) {}
    QMessageBox *openBox = nullptr;

protected:
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (openBox && closeRequested())
            openBox->done(QMessageBox::Ok);
        return true;
    }
};

class DesktopFrontEnd final : public FrontEnd {
public:
    DesktopFrontEnd(int &argc, char **argv) : app_(argc, argv) {
        QApplication::setApplicationName("Vantrel");
        QApplication::setDesktopFileName("org.vantrel.vantrel"); // its desktop entry
        QApplication::setQuitOnLastWindowClosed(false);
        QFont::insertSubstitution("MS Sans Serif", QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        waker_ = new Waker(&app_);
        // A tray may come after the program (a login's race) or go away:
        // the icon follows it.
        trayWatch_ = new QTimer(&app_);
        QObject::connect(trayWatch_, &QTimer::timeout, [this] { followTray(); });
        trayWatch_->start(1000);
    }

    ~DesktopFrontEnd() override {
        dialogs_.clear();
        icons_.clear();
    }

    void waitForInput() override { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

    // Posting an event wakes the wait from any thread, even one not yet begun.
    void wake() override { QCoreApplication::postEvent(waker_, new QEvent(QEvent::User)); }

    void windowShown(HWND window) override {
        Window *w = findWindow(window);
        if (!w || w->kind != WindowKind::TopLevel || !w->visible || icons_.count(window))
            return;
        takeIconOf(window);
        icons_[window] = makeIcon(window, QSystemTrayIcon::isSystemTrayAvailable());
    }

    void windowDestroyed(HWND window) override {
        icons_.erase(window);
        places_.erase(window);
    }

    void moveWindow(HWND window) override {
        auto it = icons_.find(window);
        if (it != icons_.end())
            it->second->startMove();
    }

    void dialogOpened(HWND dialog) override {
        dialogs_[dialog] = std::make_unique<DialogWidget>(dialog);
        dialogs_[dialog]->show();
        dialogs_[dialog]->activateWindow();
    }

    // Out of the map first: while the widgets go, focus moves and reports.
    void dialogClosed(HWND dialog) override {
        auto it = dialogs_.find(dialog);
        if (it == dialogs_.end())
            return;
        std::unique_ptr<DialogWidget> closing = std::move(it->second);
        dialogs_.erase(it);
        closing->hide();
    }

    void controlChanged(HWND control) override {
        Window *w = findWindow(control);
        if (!w)
            return;
        auto it = dialogs_.find(w->parent);
        if (it != dialogs_.end())
            it->second->refresh(control);
    }

    // The program's message boxes report failures: they carry the warning
    // icon. A box asked for while the program closes is not shown.
    int messageBox(HWND owner, const std::string &text, const std::string &caption, UINT) override {
        if (closeRequested())
            return IDOK;
        takeIconOf(owner);
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.setObjectName("messageBox");
        QMessageBox *outer = waker_->openBox;
        waker_->openBox = &box;
        box.exec();
        waker_->openBox = outer;
        return IDOK;
    }

    void beep() override { QApplication::beep(); }

private:
    // Every window the program shows carries the icon of its main window,
    // from the first moment there is one (an error box may come before the
    // icon is shown).
    void takeIconOf(HWND window) {
        Window *w = findWindow(window);
        if (w && w->icon && QApplication::windowIcon().isNull())
            QApplication::setWindowIcon(iconOf(w->icon));
    }

    // An icon window that gives way to a tray comes back where it was.
    void followTray() {
        bool tray = QSystemTrayIcon::isSystemTrayAvailable();
        for (auto &[window, icon] : icons_)
            if (icon->inTray() != tray) {
                if (std::optional<QPoint> place = icon->place())
                    places_[window] = *place;
                auto known = places_.find(window);
                icon = makeIcon(window, tray, known == places_.end() ? std::nullopt : std::optional(known->second));
            }
    }

    QApplication app_;
    Waker *waker_;
    QTimer *trayWatch_;
    std::map<HWND, std::unique_ptr<IconWidget>> icons_;
    std::map<HWND, QPoint> places_; // where each icon window last was
    std::map<HWND, std::unique_ptr<DialogWidget>> dialogs_;
};

} // namespace

} // namespace platform

int vantrelDesktopProbe(int argc, char **argv) {
    QGuiApplication probe(argc, argv);
    return 0;
}

platform::FrontEnd *vantrelDesktopFrontEnd(int &argc, char **argv) { return new platform::DesktopFrontEnd(argc, argv); }
