// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "desktop_widgets.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "dialog_units.h"
#include "user/person.h"
#include "user/window_model.h"

namespace platform {
namespace {

// Turns the windowing layer's windows and menus into Qt widgets and hands what the person does
// back to it. An icon becomes either a tray icon or a small window, and both fill their menu from
// the window's system menu each time it is about to open. A dialog is built by walking its model's
// controls, with two maps tying each handle to its widget. From then on, changes the program makes
// reach the widgets through refresh, while clicks, typing, keys and focus go out through the
// person functions. The model decides what happens next: closing a widget, for example, is only
// passed on as a request.
QString qtext(const std::string &text) { return QString::fromStdString(text); }

// While an icon is an icon, it cannot be sized or minimised further.
bool greyedForIcon(HWND owner, uintptr_t id) { return IsIconic(owner) && (id == SC_SIZE || id == SC_MINIMIZE); }

// The small window an icon is where the desktop has no tray: the icon with
// the caption beneath; a click, or the Menu key, Shift+F10, Return or Space
// while it has the focus, opens the system menu. It stays an icon: the
// window manager is told it cannot be minimised, and a minimise that comes
// anyway is undone. Move lets the pointer or the arrow keys carry it.
class IconWindow final : public QWidget, public IconWidget {
public:
    // `window` must be one findWindow knows, since its model is read straight away. Caption and
    // picture are copied here, and painting uses the copies. The menu is a child of this widget,
    // so Qt deletes it with the window.
    IconWindow(HWND window, std::optional<QPoint> place) : window_(window), menu_(new QMenu(this)) {
        Window *w = findWindow(window);
        caption_ = qtext(w->text);
        pixmap_ = iconPixmap(w->icon);
        setObjectName("icon");
        setWindowTitle(caption_);
        setWindowIcon(pixmap_);
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setFocusPolicy(Qt::StrongFocus);
        // Room for the 32-pixel icon and the caption line, with 16 pixels to spare each way. A
        // caption 120 pixels wide gives a width of 136; one of 60 would give 76, so the minimum of
        // 96 holds.
        setFixedSize(std::max(96, fontMetrics().horizontalAdvance(caption_) + 16), 32 + 16 + fontMetrics().height());
        menu_->setObjectName("systemMenu");
        // Filled again at each opening, so that greyed items follow the window's state at that
        // moment; the call below gives the menu its items before the first one.
        QObject::connect(menu_, &QMenu::aboutToShow, [this] { rebuild(); });
        rebuild();
        if (place)
            move(*place);
        show();
    }

    bool inTray() const override { return false; }
    std::optional<QPoint> place() const override { return pos(); }

    // The program's Move: the icon follows the pointer until a click, or
    // the arrow keys until Return; Escape puts it back.
    void startMove() override {
        moving_ = true;
        moveStart_ = pos();
        // Where in the window the pointer is, so that mouseMoveEvent keeps it on the same spot.
        // With the window at (100, 100) and the pointer at (130, 120) the offset is (30, 20); a
        // pointer at (200, 150) then puts the window at (170, 130).
        grabOffset_ = QCursor::pos() - pos();
        // Without tracking, Qt reports pointer moves only while a button is held, and the icon has
        // to follow with none pressed.
        setMouseTracking(true);
        // Once the menu that chose Move has let go of the pointer.
        QTimer::singleShot(50, this, [this] {
            // A click or a key may have ended the move before the timer fired. Grabbing now would
            // hold the pointer and keyboard with no endMove left to release them.
            if (!moving_)
                return;
            grabMouse(Qt::SizeAllCursor);
            grabKeyboard();
        });
    }

private:
    void rebuild() { fillMenu(menu_, GetSystemMenu(window_, FALSE), window_); }

    void openMenu() { menu_->popup(mapToGlobal(QPoint(width() / 2, height() / 2))); }

    // Ends a move in one place for all the ways out of it: `keep` leaves the icon where it is,
    // otherwise it returns to where startMove found it. Both grabs must be released here, or other
    // windows would get no input.
    void endMove(bool keep) {
        if (!keep)
            move(moveStart_);
        moving_ = false;
        setMouseTracking(false);
        releaseMouse();
        releaseKeyboard();
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The icon covers rows 6 to 38 and the caption starts at row 42, which leaves 6 pixels
        // beneath it in the height the constructor fixed.
        painter.drawPixmap((width() - 32) / 2, 6, pixmap_);
        painter.drawText(QRect(0, 42, width(), fontMetrics().height()), Qt::AlignHCenter, caption_);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // The button is not looked at: any press drops an icon being moved, and otherwise opens
        // the menu at the pointer.
        if (moving_)
            endMove(true);
        else
            menu_->popup(event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (moving_)
            move(event->globalPosition().toPoint() - grabOffset_);
    }
    void mouseDoubleClickEvent(QMouseEvent *) override {
        // The first press of the double click has already opened the menu, so it is put away
        // before the double click takes effect.
        menu_->hide();
        person::doubleClickIcon(window_);
    }
    void keyPressEvent(QKeyEvent *event) override {
        int key = event->key();
        // The Enter key of the number pad carries the keypad modifier; left in, it would fail the
        // comparison with NoModifier below and not open the menu.
        Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (moving_) {
            // Eight pixels a key press, or one with Ctrl for fine placing: from x = 100, Right
            // goes to 108 and Ctrl+Right to 101.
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
            // Every key is used up during a move, so the Return that ends it does not go on to
            // open the menu.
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
        // Undone from the event loop, once Qt has finished with this state change. Only the
        // minimised bit is cleared; other state bits stay as they are.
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
    QPixmap pixmap_;
    // While set, presses, pointer moves and keys steer the icon instead of opening its menu.
    bool moving_ = false;
    QPoint moveStart_, grabOffset_;
};

// The icon where the desktop has a tray. It has no place and ignores Move, as the base class has
// it. Its signal handlers capture `this`, which holds because the menu and the tray icon that send
// the signals are members and go with it.
class TrayIcon final : public IconWidget {
public:
    explicit TrayIcon(HWND window) : window_(window) {
        Window *w = findWindow(window);
        menu_.setObjectName("systemMenu");
        QObject::connect(&menu_, &QMenu::aboutToShow, [this] { fillMenu(&menu_, GetSystemMenu(window_, FALSE), window_); });
        fillMenu(&menu_, GetSystemMenu(window_, FALSE), window_);
        tray_.setIcon(iconPixmap(w->icon));
        tray_.setToolTip(qtext(w->text));
        tray_.setContextMenu(&menu_);
        QObject::connect(&tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // A double click goes to the program, and a single click opens the same menu as the
            // context menu, at the pointer. Other reasons need nothing here, as Qt has the context
            // menu from setContextMenu.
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
    // Declared before tray_, so it is destroyed after it: the tray icon points to this menu but
    // does not own it.
    QMenu menu_;
    QSystemTrayIcon tray_;
};

// The low four bits of a static control's style select its kind; a value other than centre or
// right is aligned left.
Qt::Alignment alignmentOf(DWORD style) {
    switch (style & 0xF) {
    case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

} // namespace

// An icon without an image gives a null pixmap, which draws nothing.
QPixmap iconPixmap(HICON icon) {
    const char *const *image = iconImage(icon);
    return image ? QPixmap(image) : QPixmap();
}

// Safe to repeat on the same menu, as it starts by emptying it; a `source` that findMenu does not
// know leaves it empty. Submenus are filled by recursion with the same `owner`, so their items are
// also chosen from that window's system menu.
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
            QAction *action = menu->addAction(qtext(item.text));
            // Copied out of the item, because the action may be triggered long after this loop,
            // when the model's item may have changed or gone.
            uintptr_t id = item.id;
            // Greyed by the model's own flag, or because the owner is an icon: Size and Minimize
            // are then disabled even if the model has them enabled.
            action->setEnabled(!(item.flags & MF_GRAYED) && !greyedForIcon(owner, id));
            QObject::connect(action, &QAction::triggered, [owner, id] { person::chooseSystemMenuItem(owner, UINT(id)); });
        }
    }
}

// Either kind shows itself as it is made. Only the icon window uses `place`.
std::unique_ptr<IconWidget> makeIcon(HWND window, bool inTray, std::optional<QPoint> place) {
    if (inTray)
        return std::make_unique<TrayIcon>(window);
    return std::make_unique<IconWindow>(window, place);
}

// The dialog must have a model with a template. Each control becomes a child widget, which Qt
// deletes with the dialog, and is entered in the maps that refresh and eventFilter search.
DialogWidget::DialogWidget(HWND dialog) : dialog_(dialog) {
    Window *model = findWindow(dialog);
    const DLGTEMPLATE *resource = model->dialogTemplate;
    setObjectName(resource->name);
    setWindowTitle(qtext(model->text));
    QFont dialogFont(resource->faceName, resource->pointSize);
    setFont(dialogFont);
    DialogUnits units(dialogFont);
    // The template measures in dialog units. If the 52 letters DialogUnits measures are 312 pixels
    // wide, the base width is (312 / 26 + 1) / 2 = 6, and 200 units come to 200 * 6 / 4 = 300
    // pixels.
    setFixedSize(units.x(resource->cx), units.y(resource->cy));
    setWindowModality(Qt::ApplicationModal);

    QWidget *previousTabStop = nullptr;
    for (HWND handle : model->controls) {
        Window *control = findWindow(handle);
        QWidget *widget = nullptr;
        QRect area = units.rect(control->x, control->y, control->cx, control->cy);
        switch (control->kind) {
        case WindowKind::Button: {
            auto *button = new QPushButton(qtext(control->text), this);
            // Qt would otherwise make whichever button has the focus the default one. The mark
            // comes from the template alone, and eventFilter passes Enter to the dialog manager.
            button->setAutoDefault(false);
            button->setDefault(control->style & BS_DEFPUSHBUTTON);
            connect(button, &QPushButton::clicked, [handle] { person::click(handle); });
            widget = button;
            break;
        }
        case WindowKind::Edit: {
            auto *edit = new QLineEdit(this);
            // textEdited comes only from the person's editing, not from setText, so what refresh
            // shows is not sent back as typing.
            connect(edit, &QLineEdit::textEdited, [handle](const QString &text) { person::typeInto(handle, text.toStdString()); });
            widget = edit;
            break;
        }
        case WindowKind::ComboBox: {
            auto *combo = new QComboBox(this);
            combo->setEditable(true);
            // Keeps Qt from adding typed text to the list, which would then no longer match the
            // model's items.
            combo->setInsertPolicy(QComboBox::NoInsert);
            // What is typed stays what was typed: it counts as no choice, so
            // the field must not show a completed entry as if chosen.
            combo->setCompleter(nullptr);
            // activated comes only from the person's choice; setCurrentIndex in refresh does not
            // cause it.
            connect(combo, &QComboBox::activated, [handle](int index) { person::pickItem(handle, index); });
            connect(combo->lineEdit(), &QLineEdit::textEdited,
                    [handle](const QString &text) { person::typeInto(handle, text.toStdString()); });
            // The field inside the combo box is a widget of its own. Both map to the one handle,
            // so a key or focus change at either counts as the control's.
            combo->lineEdit()->installEventFilter(this);
            handles_[combo->lineEdit()] = handle;
            // The template's height includes the drop-down list.
            area.setHeight(combo->sizeHint().height());
            widget = combo;
            break;
        }
        default:
            if ((control->style & 0xF) == SS_BLACKRECT) {
                auto *frame = new QFrame(this);
                frame->setAutoFillBackground(true);
                QPalette palette = frame->palette();
                palette.setColor(QPalette::Window, Qt::black);
                frame->setPalette(palette);
                widget = frame;
            } else if ((control->style & 0xF) == SS_ICON) {
                auto *label = new QLabel(this);
                label->setPixmap(iconPixmap(control->icon));
                // The icon's own size replaces the one in the template.
                area.setSize(label->pixmap().size());
                widget = label;
            } else {
                auto *label = new QLabel(qtext(control->text), this);
                label->setAlignment(alignmentOf(control->style));
                label->setWordWrap(true);
                widget = label;
            }
        }
        widget->setObjectName(QString("id:%1").arg(control->id));
        widget->setGeometry(area);
        if (control->style & WS_TABSTOP) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Chains the tab stops in the order of the model's controls: for A, B and C it links A
            // to B, then B to C. Controls without the style are left out and take no focus.
            if (previousTabStop)
                setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        widget->installEventFilter(this);
        widgets_[handle] = widget;
        handles_[widget] = handle;
        // Must follow the map entries, as refresh returns at once for a handle it cannot find.
        // Nothing is recorded as shown yet, so this first call always fills in the contents.
        refresh(handle);
    }
}

// The controls outlive this part of the dialog a moment: they must not call it.
DialogWidget::~DialogWidget() {
    for (auto &[watched, handle] : handles_)
        watched->removeEventFilter(this);
}

void DialogWidget::refresh(HWND handle) {
    Window *control = findWindow(handle);
    auto it = widgets_.find(handle);
    if (!control || it == widgets_.end())
        return;
    auto shown = shownChanges_.find(handle);
    // The model counts the program's changes. If 3 were shown and the count is still 3, what the
    // person typed since is left alone; at 4 the model's state is put into the widget.
    if (shown == shownChanges_.end() || shown->second != control->programChanges) {
        shownChanges_[handle] = control->programChanges;
        if (auto *edit = qobject_cast<QLineEdit *>(it->second)) {
            // Set only when different, because setText moves the cursor and clears the undo
            // history.
            if (edit->text().toStdString() != control->text)
                edit->setText(qtext(control->text));
            // Qt takes a start and a length: a selection from 2 to 5 becomes start 2, length 3.
            edit->setSelection(control->selectionStart, control->selectionEnd - control->selectionStart);
        } else if (auto *combo = qobject_cast<QComboBox *>(it->second)) {
            QStringList items;
            for (const std::string &item : control->items)
                items << qtext(item);
            QStringList listed;
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
            // The order matters: refilling the list disturbs the choice, and setting the choice
            // rewrites the field. The text therefore comes last, so that typed text with no entry
            // chosen (selection -1) survives.
            if (listed != items) {
                combo->clear();
                combo->addItems(items);
            }
            if (combo->currentIndex() != control->selection)
                combo->setCurrentIndex(control->selection);
            if (combo->lineEdit()->text().toStdString() != control->text)
                combo->lineEdit()->setText(qtext(control->text));
        }
    }
    Window *dialog = findWindow(dialog_);
    // Outside the check on changes, so a focus move alone is shown too. A widget that has the
    // focus already is not asked again.
    if (dialog && dialog->focus == handle && !it->second->hasFocus())
        it->second->setFocus();
}

// Enter and Escape are the dialog manager's to decide; focus follows the person.
bool DialogWidget::eventFilter(QObject *watched, QEvent *event) {
    auto handle = handles_.find(watched);
    if (handle == handles_.end())
        return false;
    if (event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true keeps the key from the widget and from QDialog, which would otherwise act
        // on Enter or Escape by itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            person::pressKey(dialog_, VK_RETURN);
            return true;
        }
        if (key == Qt::Key_Escape) {
            person::pressKey(dialog_, VK_ESCAPE);
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        person::focus(handle->second);
        // When the dialog first becomes active, its control shows the
        // selection the program gave it (Qt would select all of a line
        // edit's text); after that, the person's.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason && !activated_) {
            activated_ = true;
            HWND control = handle->second;
            // Put off until Qt has finished with this event, or its own selection would replace
            // the program's. Erasing the recorded count makes refresh apply the contents again
            // although the program has changed nothing.
            QTimer::singleShot(0, this, [this, control] {
                shownChanges_.erase(control);
                refresh(control);
            });
        }
    }
    return false;
}

void DialogWidget::closeEvent(QCloseEvent *event) {
    // The widget stays up until the program closes the dialog, when the front end's dialogClosed
    // hides and destroys it.
    event->ignore();
    person::closeDialog(dialog_);
}

} // namespace platform
