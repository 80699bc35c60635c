// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The desktop front end on Qt Widgets. The program's own loop drives Qt: when
// its queue is empty it lets Qt wait for the person, and what the person does
// becomes messages. The icon is a tray icon where the desktop has a tray,
// else a small window with the icon and the caption beneath it; either way
// its menu is the window's system menu.
#include <QAbstractNativeEventFilter>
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
#include <QWindow>

#include <dlfcn.h>
#include <xcb/xcb.h> // (its event types alone: Qt's X11 platform is the one that talks to X)

#include <functional>
#include <map>
#include <system_error>
#include <thread>

#include "frontend/desktop.h"
#include "accessible_field.h"
#include "desktop_widgets.h"
#include "focus_style.h"
#include "state_text.h"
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

// A window of ours destroyed from outside (an X client may destroy any
// window): Qt goes on as if it were there, and a dialog's loop would wait
// for good. X tells it to the window's owner; the owner ends the dialog.
class DestroyedFromOutside final : public QAbstractNativeEventFilter {
public:
    explicit DestroyedFromOutside(std::function<void(WId)> destroyed) : destroyed_(std::move(destroyed)) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY)
            destroyed_(WId(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window));
        return false;
    }

private:
    std::function<void(WId)> destroyed_;
};

// The system's font configuration, read on a thread of its own while Qt
// connects to the display: the icon window's caption needs it before the
// window can show, and reading it takes milliseconds. Fontconfig makes its
// configuration once whichever thread asks first. (It is Qt's library,
// already loaded: looked up, not linked.)
class FontsReadMeanwhile {
public:
    FontsReadMeanwhile() {
        void *fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
        auto init = fontconfig ? reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit")) : nullptr;
        // (With no thread to be had, Qt reads it itself when it needs it.)
        if (init)
            try {
                reading_ = std::thread(init);
            } catch (const std::system_error &) {
            }
        if (fontconfig)
            dlclose(fontconfig); // (the load it counted; Qt keeps the library)
    }
    ~FontsReadMeanwhile() { done(); }
    void done() {
        if (reading_.joinable())
            reading_.join();
    }

private:
    std::thread reading_;
};

class DesktopFrontEnd final : public FrontEnd {
public:
    DesktopFrontEnd(int &argc, char **argv) : app_(argc, argv) {
        fonts_.done();
        QApplication::setApplicationName("Vantrel");
        QApplication::setDesktopFileName("org.vantrel.vantrel"); // its desktop entry
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setStyle(new FocusStyle); // (the application takes it)
        QAccessible::installFactory(iconAccessibility);
        QAccessible::installFactory(fieldAccessibility);
        QFont::insertSubstitution("MS Sans Serif", QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        waker_ = new Waker(&app_);
        destroyed_ = std::make_unique<DestroyedFromOutside>([this](WId window) {
            for (auto &[dialog, widget] : dialogs_)
                if (widget->testAttribute(Qt::WA_WState_Created) && widget->winId() == window)
                    widget->goneFromOutside();
        });
        app_.installNativeEventFilter(destroyed_.get());
        // A tray may come after the program (a login's race) or go away:
        // the icon follows it.
        trayWatch_ = new QTimer(&app_);
        QObject::connect(trayWatch_, &QTimer::timeout, [this] { followTray(); });
        trayWatch_->start(1000);
    }

    ~DesktopFrontEnd() override {
        dialogs_.clear();
        icons_.clear();
        QAccessible::removeFactory(iconAccessibility);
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
        auto &shown = dialogs_[dialog] = std::make_unique<DialogWidget>(dialog);
        // A dialog of the icon window's, for the window manager or the
        // compositor: it gives the icon the keyboard back when the dialog
        // closes, so that its keys open the menu again at once.
        Window *model = findWindow(dialog);
        auto icon = model ? icons_.find(model->parent) : icons_.end();
        if (icon != icons_.end() && icon->second->widget() && icon->second->widget()->windowHandle()) {
            shown->winId(); // (its window made, to be given a parent)
            shown->windowHandle()->setTransientParent(icon->second->widget()->windowHandle());
        }
        shown->show();
        shown->activateWindow();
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

    // A message box is its text and OK, with an icon only where the style
    // asks for one (MB_OK alone: none). A box asked for while the program
    // closes is not shown.
    int messageBox(HWND owner, const std::string &text, const std::string &caption, UINT style) override {
        if (closeRequested())
            return IDOK;
        takeIconOf(owner);
        QMessageBox box(style & MB_ICONHAND ? QMessageBox::Critical : QMessageBox::NoIcon,
                        QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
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

    FontsReadMeanwhile fonts_; // (before the application: it starts first)
    QApplication app_;
    Waker *waker_;
    std::unique_ptr<DestroyedFromOutside> destroyed_;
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

platform::FrontEnd *vantrelDesktopFrontEnd(int &argc, char **argv, platform::BoxStateSource state) {
    platform::tellStateBy(state);
    return new platform::DesktopFrontEnd(argc, argv);
}
