// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A dialog drawn from its template: its controls as Qt widgets, what the
// person does with them turned into the windowing layer's messages.
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop_widgets.h"
#include "dialog_units.h"
#include "user/person.h"
#include "user/window_model.h"

namespace platform {
namespace {

// Builds a Qt widget for each control of a dialog and keeps widget and model in step both ways.
// The constructor fills widgets_ (handle to widget) and handles_ (widget to handle), which refresh
// and eventFilter look things up in. What the person does goes out through the person functions,
// and refresh brings the model's state back. It rewrites contents only when the control's
// programChanges differs from the value last shown, so a refresh without a program change leaves
// the person's typing alone.
QString qtext(const std::string &text) { return QString::fromStdString(text); }

// The low four bits of a static control's style are one number, not separate flags, hence the mask
// and the comparison with whole values. Other values align left.
Qt::Alignment alignmentOf(DWORD style) {
    switch (style & 0xF) {
    case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

} // namespace

// The dialog and its controls must already be in the window model, with the template set.
DialogWidget::DialogWidget(HWND dialog) : dialog_(dialog) {
    Window *model = findWindow(dialog);
    const DLGTEMPLATE *resource = model->dialogTemplate;
    setObjectName(resource->name);
    setWindowTitle(qtext(model->text));
    QFont dialogFont(resource->faceName, resource->pointSize);
    setFont(dialogFont);
    // Template sizes are in dialog units, which depend on the font, so the font is settled before
    // anything is measured.
    DialogUnits units(dialogFont);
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
            // Inside a QDialog, Qt lets a focused button take over as default; turned off, the
            // default stays with the one styled BS_DEFPUSHBUTTON.
            button->setAutoDefault(false);
            button->setDefault(control->style & BS_DEFPUSHBUTTON);
            connect(button, &QPushButton::clicked, [handle] { person::click(handle); });
            widget = button;
            break;
        }
        case WindowKind::Edit: {
            auto *edit = new QLineEdit(this);
            // textEdited fires for the person's typing but not for setText, so text written by
            // refresh is not reported back as typed.
            connect(edit, &QLineEdit::textEdited, [handle](const QString &text) { person::typeInto(handle, text.toStdString()); });
            widget = edit;
            break;
        }
        case WindowKind::ComboBox: {
            auto *combo = new QComboBox(this);
            combo->setEditable(true);
            // The entries come from the model alone; typed text must not become one.
            combo->setInsertPolicy(QComboBox::NoInsert);
            // What is typed stays what was typed: it counts as no choice, so
            // the field must not show a completed entry as if chosen.
            combo->setCompleter(nullptr);
            connect(combo, &QComboBox::activated, [handle](int index) { person::pickItem(handle, index); });
            connect(combo->lineEdit(), &QLineEdit::textEdited,
                    [handle](const QString &text) { person::typeInto(handle, text.toStdString()); });
            // In an editable combo box the inner line edit gets the keys and focus, so it is
            // watched too and mapped to the same handle. A combo box thus has two entries in
            // handles_ but one in widgets_.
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
                // An icon takes the size of its picture, whatever the template says.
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
            // Tab follows the order of the model's controls, skipping those without WS_TABSTOP:
            // for edit, label, button, the edit is linked straight to the button.
            if (previousTabStop)
                setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        widget->installEventFilter(this);
        widgets_[handle] = widget;
        handles_[widget] = handle;
        // Comes after both maps are filled, because refresh finds the widget through widgets_.
        // This first call also puts in an edit's text and a combo box's entries, which were not
        // set above.
        refresh(handle);
    }
}

// The controls outlive this part of the dialog a moment: they must not call it.
DialogWidget::~DialogWidget() {
    // The base class deletes the child widgets after handles_ is gone, and eventFilter searches
    // handles_.
    for (auto &[watched, handle] : handles_)
        watched->removeEventFilter(this);
}

void DialogWidget::refresh(HWND handle) {
    Window *control = findWindow(handle);
    auto it = widgets_.find(handle);
    if (!control || it == widgets_.end())
        return;
    auto shown = shownChanges_.find(handle);
    // True on the first call for a control, when nothing is remembered yet, and after eventFilter
    // erases the entry.
    if (shown == shownChanges_.end() || shown->second != control->programChanges) {
        shownChanges_[handle] = control->programChanges;
        if (auto *edit = qobject_cast<QLineEdit *>(it->second)) {
            // Compared first, because setText moves the cursor to the end and drops the undo
            // history even when the text is the same.
            if (edit->text().toStdString() != control->text)
                edit->setText(qtext(control->text));
            // Qt wants a start and a length: a selection from 2 to 5 becomes 2 and 3.
            edit->setSelection(control->selectionStart, control->selectionEnd - control->selectionStart);
        } else if (auto *combo = qobject_cast<QComboBox *>(it->second)) {
            QStringList items;
            for (const std::string &item : control->items)
                items << qtext(item);
            QStringList listed;
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
            // The order of entries, selection, text matters. Refilling the list changes the
            // current entry, and setting the current entry overwrites the edit field. With
            // selection -1 and the text "abc", the field is emptied first and then gets "abc"
            // back.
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
    // Runs on every refresh, outside the change test, so a focus moved by the program is followed
    // even when the control's contents stayed the same.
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
        // Covers the main and the keypad key. Returning true keeps the key from QDialog, which
        // would otherwise click the default button itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            person::pressKey(dialog_, VK_RETURN);
            return true;
        }
        if (key == Qt::Key_Escape) {
            person::pressKey(dialog_, VK_ESCAPE);
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // For a combo box's inner line edit this is the combo box's handle.
        person::focus(handle->second);
        // When the dialog first becomes active, its control shows the
        // selection the program gave it (Qt would select all of a line
        // edit's text); after that, the person's.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason && !activated_) {
            activated_ = true;
            HWND control = handle->second;
            // A zero timer runs after the current event is finished, and so after Qt's own
            // selecting. Erasing the remembered count makes refresh apply the program's selection
            // again. With this as context, the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, this, [this, control] {
                shownChanges_.erase(control);
                refresh(control);
            });
        }
    }
    return false;
}

void DialogWidget::closeEvent(QCloseEvent *event) {
    // The widget stays up when the person closes it: the request goes to the windowing layer, and
    // the front end's dialogClosed takes the widget away.
    event->ignore();
    person::closeDialog(dialog_);
}

} // namespace platform
