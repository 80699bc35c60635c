// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The program's icon on the desktop: a window of its own, or a tray icon,
// each with the system menu.
#include <malloc.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIconEngine>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <map>
#include <optional>

#include "desktop_widgets.h"
#include "generated/vantrel_svg.h" // made from res/vantrel.svg at build time
#include "state_text.h"
#include "user/person.h"
#include "user/window_model.h"

namespace platform {
namespace {

QString qtext(const std::string &text) { return QString::fromStdString(text); }

// On Wayland a client draws its own decorations, and Qt's leave no room for
// the caption in a window this small: there the icon window has none, as an
// icon on a desktop has none, its body showing the icon and the caption; the
// compositor moves it, since a client cannot place its own window, and only
// while a button is held on it (a drag).
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// While an icon is an icon, it cannot be sized or minimised further.
bool greyedForIcon(HWND owner, uintptr_t id) { return IsIconic(owner) && (id == SC_SIZE || id == SC_MINIMIZE); }

// The small window an icon is where the desktop has no tray: the icon with
// the caption beneath; a click, or the Menu key, Shift+F10, Return or Space
// while it has the focus, opens the system menu. It stays an icon: the
// window manager is told it cannot be minimised, and a minimise that comes
// anyway is undone. Move lets the pointer or the arrow keys carry it.
class IconWindow final : public QWidget, public IconWidget {
public:
    IconWindow(HWND window, std::optional<QPoint> place) : window_(window), menu_(new QMenu(this)) {
        Window *w = findWindow(window);
        caption_ = qtext(w->text);
        icon_ = iconOf(w->icon);
        setObjectName("icon");
        setWindowTitle(caption_);
        // The window manager is given the icon at every size, which takes
        // a while to render: the window first shows with the drawn size
        // alone, and the rest follow once it is on the screen.
        setWindowIcon(QIcon(icon_.pixmap(QSize(32, 32))));
        if (onWayland())
            setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        else
            setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
        setFocusPolicy(Qt::StrongFocus);
        // Shown as an icon that takes no focus from the window that has it:
        // keys typed there are not meant for it.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(std::max(96, fontMetrics().horizontalAdvance(caption_) + 16), 32 + 16 + fontMetrics().height());
        menu_->setObjectName("systemMenu");
        menu_->setAccessibleName(caption_);
        // The state at a glance: its tooltip, and what assistive technology
        // says of it.
        new StateWatch(this, caption_, [this](const QString &text, const QString &state) {
            setToolTip(text);
            setAccessibleDescription(state);
            if (QToolTip::isVisible() && underMouse())
                QToolTip::showText(QCursor::pos(), text, this);
        });
        QObject::connect(menu_, &QMenu::aboutToShow, [this] { rebuild(); });
        rebuild();
        if (place)
            move(*place);
        show();
    }

    bool inTray() const override { return false; }
    std::optional<QPoint> place() const override { return pos(); }
    QWidget *widget() override { return this; }

    // The program's Move: the icon follows the pointer until a click, or
    // the arrow keys until Return; Escape puts it back. On Wayland the next
    // press on the icon drags it, and Escape lets Move go.
    void startMove() override {
        moving_ = true;
        if (onWayland()) {
            setCursor(Qt::SizeAllCursor);
            return;
        }
        moveStart_ = pos();
        grabOffset_ = QCursor::pos() - pos();
        setMouseTracking(true);
        // Once the menu that chose Move has let go of the pointer.
        QTimer::singleShot(50, this, [this] {
            if (!moving_)
                return;
            grabMouse(Qt::SizeAllCursor);
            grabKeyboard();
        });
    }

    // Its system menu, below its middle: as a key opens it, and assistive
    // technology's press.
    void openMenu() { menu_->popup(mapToGlobal(QPoint(width() / 2, height() / 2))); }
    const QString &caption() const { return caption_; }

private:
    void rebuild() { fillMenu(menu_, GetSystemMenu(window_, FALSE), window_); }

    void endMove(bool keep) {
        moving_ = false;
        if (onWayland()) {
            unsetCursor();
            return;
        }
        if (!keep)
            move(moveStart_);
        setMouseTracking(false);
        releaseMouse();
        releaseKeyboard();
    }

    void paintEvent(QPaintEvent *) override {
        if (!everySize_) {
            everySize_ = true;
            QTimer::singleShot(0, this, [this] {
                setWindowIcon(icon_);
                // Rendering every size and handing it over took about a
                // megabyte, freed by now: given back, not kept for good.
                malloc_trim(0);
            });
        }
        QPainter painter(this);
        // 32 points, at the screen's own density.
        painter.drawPixmap(QRect((width() - 32) / 2, 6, 32, 32), icon_.pixmap(QSize(32, 32), devicePixelRatioF()));
        painter.drawText(QRect(0, 42, width(), fontMetrics().height()), Qt::AlignHCenter, caption_);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (moving_ && onWayland() && windowHandle()) {
            endMove(true);
            windowHandle()->startSystemMove(); // the compositor's drag, while the button is held
        } else if (moving_)
            endMove(true);
        else
            menu_->popup(event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (moving_ && !onWayland())
            move(event->globalPosition().toPoint() - grabOffset_);
    }
    void mouseDoubleClickEvent(QMouseEvent *) override {
        menu_->hide();
        person::doubleClickIcon(window_);
    }
    void keyPressEvent(QKeyEvent *event) override {
        int key = event->key();
        Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (moving_) {
            int step = modifiers & Qt::ControlModifier ? 1 : 8;
            switch (key) {
            case Qt::Key_Left: move(pos() + QPoint(-step, 0)); break;
            case Qt::Key_Right: move(pos() + QPoint(step, 0)); break;
            case Qt::Key_Up: move(pos() + QPoint(0, -step)); break;
            case Qt::Key_Down: move(pos() + QPoint(0, step)); break;
            case Qt::Key_Return:
            case Qt::Key_Enter: endMove(true); break;
            case Qt::Key_Escape: endMove(false); break;
            default: break;
            }
            return;
        }
        bool opens = key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
                     ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && modifiers == Qt::NoModifier) ||
                     (key == Qt::Key_Space && modifiers == Qt::AltModifier);
        if (opens)
            openMenu();
        else
            QWidget::keyPressEvent(event);
    }
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
            QTimer::singleShot(0, this, [this] {
                setWindowState(windowState() & ~Qt::WindowMinimized);
                show();
            });
    }
    void closeEvent(QCloseEvent *event) override {
        event->ignore(); // closing is the program's business: it gets Close
        person::chooseSystemMenuItem(window_, SC_CLOSE);
    }

    HWND window_;
    QMenu *menu_;
    QString caption_;
    QIcon icon_;
    bool moving_ = false;
    QPoint moveStart_, grabOffset_;
    bool everySize_ = false; // the window icon carries every size
};

// What assistive technology sees of the icon window: a button named by its
// caption, whose press (its default action) opens the system menu, and whose
// description says the state.
class IconWindowAccessible final : public QAccessibleWidget {
public:
    explicit IconWindowAccessible(IconWindow *icon) : QAccessibleWidget(icon, QAccessible::Button), icon_(icon) {}
    QString text(QAccessible::Text which) const override {
        return which == QAccessible::Name ? icon_->caption() : QAccessibleWidget::text(which);
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction(), setFocusAction()}; }
    void doAction(const QString &action) override {
        if (action == pressAction() || action == showMenuAction())
            icon_->openMenu();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    IconWindow *icon_;
};

} // namespace

QAccessibleInterface *iconAccessibility(const QString &, QObject *object) {
    auto *icon = dynamic_cast<IconWindow *>(object);
    return icon ? new IconWindowAccessible(icon) : nullptr;
}

namespace {

class TrayIcon final : public IconWidget {
public:
    explicit TrayIcon(HWND window) : window_(window) {
        Window *w = findWindow(window);
        menu_.setObjectName("systemMenu");
        QObject::connect(&menu_, &QMenu::aboutToShow, [this] { fillMenu(&menu_, GetSystemMenu(window_, FALSE), window_); });
        fillMenu(&menu_, GetSystemMenu(window_, FALSE), window_);
        tray_.setIcon(iconOf(w->icon)); // the tray takes the size its panel wants
        menu_.setAccessibleName(qtext(w->text));
        // The state at a glance, as its tooltip.
        new StateWatch(&menu_, qtext(w->text), [this](const QString &text, const QString &) { tray_.setToolTip(text); });
        tray_.setContextMenu(&menu_);
        QObject::connect(&tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick)
                person::doubleClickIcon(window_);
            else if (reason == QSystemTrayIcon::Trigger)
                menu_.popup(QCursor::pos());
        });
        tray_.show();
    }

    bool inTray() const override { return true; }

private:
    HWND window_;
    QMenu menu_;
    QSystemTrayIcon tray_;
};

} // namespace

namespace {

// The icon as drawn, at its own size; every other size from the scalable
// icon, so a scaled screen or a large panel shows it sharp. A size is
// rendered when it is asked for: a start draws only the sizes it shows.
class IconSizes final : public QIconEngine {
public:
    explicit IconSizes(QPixmap drawn) : drawn_(std::move(drawn)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
        if (size == drawn_.size())
            return drawn_;
        auto cached = rendered_.find(size);
        if (cached != rendered_.end())
            return cached->second;
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QSvgRenderer(QByteArray(kVantrelSvg)).render(&painter);
        painter.end();
        // The small sizes, asked for again and again (menus, dialogs, the
        // tray), are kept; a large one is asked for when a window is given
        // every size, and kept by whoever asked.
        if (size.width() <= 64 && size.height() <= 64)
            rendered_.emplace(size, pixmap);
        return pixmap;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : {16, 22, 24, 32, 48, 64, 96, 128, 256})
            sizes.append(QSize(size, size));
        return sizes;
    }
    QIconEngine *clone() const override { return new IconSizes(*this); }

private:
    struct BySize {
        bool operator()(const QSize &a, const QSize &b) const {
            return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
        }
    };
    QPixmap drawn_;
    std::map<QSize, QPixmap, BySize> rendered_;
};

} // namespace

QIcon iconOf(HICON icon) {
    QPixmap drawn = iconPixmap(icon);
    return drawn.isNull() ? QIcon() : QIcon(new IconSizes(drawn));
}

QPixmap iconPixmap(HICON icon) {
    const char *const *image = iconImage(icon);
    return image ? QPixmap(image) : QPixmap();
}

void fillMenu(QMenu *menu, HMENU source, HWND owner) {
    menu->clear();
    Menu *model = findMenu(source);
    if (!model)
        return;
    for (const MenuItem &item : model->items) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
        } else if (item.flags & MF_POPUP) {
            QMenu *sub = menu->addMenu(qtext(item.text));
            fillMenu(sub, item.popup, owner);
        } else {
            // "Close\tAlt+F4": the name, and its key, shown beside it and
            // told as the item's key binding rather than as part of its name.
            QString text = qtext(item.text);
            qsizetype tab = text.indexOf('\t');
            QAction *action = menu->addAction(text.left(tab));
            if (tab >= 0)
                action->setShortcut(QKeySequence(text.mid(tab + 1)));
            uintptr_t id = item.id;
            action->setEnabled(!(item.flags & MF_GRAYED) && !greyedForIcon(owner, id));
            QObject::connect(action, &QAction::triggered, [owner, id] { person::chooseSystemMenuItem(owner, UINT(id)); });
        }
    }
}

std::unique_ptr<IconWidget> makeIcon(HWND window, bool inTray, std::optional<QPoint> place) {
    if (inTray)
        return std::make_unique<TrayIcon>(window);
    return std::make_unique<IconWindow>(window, place);
}

} // namespace platform
