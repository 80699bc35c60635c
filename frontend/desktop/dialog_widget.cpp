// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A dialog drawn from its template: its controls as Qt widgets, what the
// person does with them turned into the windowing layer's messages.
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include "accessible_field.h"
#include "desktop_widgets.h"
#include "dialog_units.h"
#include "user/person.h"
#include "user/window_model.h"

namespace platform {
namespace {

QString qtext(const std::string &text) { return QString::fromStdString(text); }

// A label's text as a screen reader should say it: without its mnemonic
// marks.
QString spoken(const std::string &text) {
    QString said = QString::fromStdString(text);
    said.remove(QRegularExpression("&(?!&)"));
    return said.trimmed();
}

bool isLabel(const Window &control) {
    return control.kind == WindowKind::Static && !control.text.empty() && (control.style & 0xF) <= SS_RIGHT;
}

// The labels that stand by a field, as a person reading the dialog takes
// them: on its own row to its left (the nearest), and above it over it (the
// nearest heading). In the template's own units.
struct Labels {
    const Window *left = nullptr, *above = nullptr;
};

Labels labelsOf(const Window &field, const std::vector<const Window *> &labels) {
    Labels found;
    for (const Window *label : labels) {
        bool sameRow = label->y < field.y + field.cy && label->y + label->cy > field.y;
        bool overColumn = label->x < field.x + field.cx && label->x + label->cx > field.x;
        if (sameRow && label->x + label->cx <= field.x + 1) {
            if (!found.left || label->x + label->cx > found.left->x + found.left->cx)
                found.left = label;
        } else if (overColumn && label->y + label->cy <= field.y + 1) {
            if (!found.above || label->y + label->cy > found.above->y + found.above->cy)
                found.above = label;
        }
    }
    return found;
}

Qt::Alignment alignmentOf(DWORD style) {
    switch (style & 0xF) {
    case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

} // namespace

DialogWidget::DialogWidget(HWND dialog) : dialog_(dialog) {
    Window *model = findWindow(dialog);
    const DLGTEMPLATE *resource = model->dialogTemplate;
    setObjectName(resource->name);
    setWindowTitle(qtext(model->text));
    QFont dialogFont(resource->faceName, resource->pointSize);
    setFont(dialogFont);
    DialogUnits units(dialogFont);
    setFixedSize(units.x(resource->cx), units.y(resource->cy));
    setWindowModality(Qt::ApplicationModal);
    // Where the focus is shows from the start, buttons included (the style
    // otherwise waits for a first Tab): a person who does not use the mouse
    // sees which control the keys reach.
    setAttribute(Qt::WA_KeyboardFocusChange);

    QWidget *previousTabStop = nullptr;
    for (HWND handle : model->controls) {
        Window *control = findWindow(handle);
        QWidget *widget = nullptr;
        QRect area = units.rect(control->x, control->y, control->cx, control->cy);
        switch (control->kind) {
        case WindowKind::Button: {
            auto *button = new QPushButton(qtext(control->text), this);
            button->setAutoDefault(false);
            button->setDefault(control->style & BS_DEFPUSHBUTTON);
            connect(button, &QPushButton::clicked, [handle] { person::click(handle); });
            widget = button;
            break;
        }
        case WindowKind::Edit: {
            auto *edit = new DialogField(this);
            // Text put in by any means (typing, pasting, an input method,
            // assistive technology) is the person's; only what the program
            // itself shows is not.
            connect(edit, &QLineEdit::textChanged, [this, handle](const QString &text) {
                if (!refreshing_)
                    person::typeInto(handle, text.toStdString());
            });
            widget = edit;
            break;
        }
        case WindowKind::ComboBox: {
            auto *combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            // What is typed stays what was typed: it counts as no choice, so
            // the field must not show a completed entry as if chosen.
            combo->setCompleter(nullptr);
            // An entry chosen by any means (the list, the keys, assistive
            // technology) is the person's choice, as is text put in the field.
            connect(combo, &QComboBox::currentIndexChanged, [this, handle](int index) {
                if (!refreshing_ && index >= 0)
                    person::pickItem(handle, index);
            });
            connect(combo, &QComboBox::activated, [handle](int index) { person::pickItem(handle, index); });
            // Assistive technology chooses an entry by selecting it in the
            // list while the list is not shown (as a person browsing the
            // shown list does not choose yet): that entry becomes the choice.
            connect(combo->view()->selectionModel(), &QItemSelectionModel::selectionChanged,
                    [combo](const QItemSelection &selected) {
                        if (selected.isEmpty() || combo->view()->isVisible())
                            return;
                        int row = selected.indexes().first().row();
                        if (row != combo->currentIndex())
                            combo->setCurrentIndex(row);
                    });
            connect(combo->lineEdit(), &QLineEdit::textChanged, [this, combo, handle](const QString &text) {
                // (Choosing an entry puts its text in the field first.)
                if (!refreshing_ && text != combo->itemText(combo->currentIndex()))
                    person::typeInto(handle, text.toStdString());
            });
            combo->lineEdit()->installEventFilter(this);
            handles_[combo->lineEdit()] = handle;
            // The template's height includes the drop-down list.
            area.setHeight(combo->sizeHint().height());
            widget = combo;
            break;
        }
        default:
            if ((control->style & 0xF) == SS_BLACKRECT) {
                // A black rectangle is drawn in the window's text colour:
                // black on a light window, and plain on a dark one.
                auto *frame = new QFrame(this);
                frame->setAutoFillBackground(true);
                frame->setBackgroundRole(QPalette::WindowText);
                widget = frame;
            } else if ((control->style & 0xF) == SS_ICON) {
                // 32 points at the screen's own density, as the icon window
                // draws it: sharp on a screen of twice the density.
                auto *label = new QLabel(this);
                label->setPixmap(iconOf(control->icon).pixmap(QSize(32, 32), devicePixelRatioF()));
                label->setAccessibleName(qtext(control->text)); // the icon's name
                area.setSize(QSize(32, 32));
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
            if (previousTabStop)
                setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        widget->installEventFilter(this);
        widgets_[handle] = widget;
        handles_[widget] = handle;
        refresh(handle);
    }
    nameFields(*model);
}

namespace {

// What a field takes, told beside its name, by the heading of its column.
const std::map<std::string, QString> kTakes = {
    {"Split Point", "A note number from 0 to 127: the notes below it leave on the channel below; 0 moves none"},
    {"Channel Below", "A channel from 1 to 16"},
};

} // namespace

// Each field is named by the labels that stand by it ("1. Split Point",
// "Input Device:"), so a screen reader says which field it is, and is
// related to each of them; a label that names one field alone is its buddy
// too. A field under a heading that takes a range says the range.
void DialogWidget::nameFields(const Window &dialog) {
    std::vector<const Window *> labels, fields;
    for (HWND handle : dialog.controls) {
        const Window *control = findWindow(handle);
        if (isLabel(*control))
            labels.push_back(control);
        else if (control->kind == WindowKind::Edit || control->kind == WindowKind::ComboBox)
            fields.push_back(control);
    }
    std::map<const Window *, std::vector<const Window *>> named; // label: the fields it names
    for (const Window *field : fields) {
        Labels by = labelsOf(*field, labels);
        QStringList parts;
        QList<QWidget *> labelWidgets;
        for (const Window *label : {by.left, by.above})
            if (label) {
                parts << spoken(label->text);
                labelWidgets << widgets_[label->handle];
                named[label].push_back(field);
            }
        QWidget *widget = widgets_[field->handle];
        if (!parts.isEmpty())
            widget->setAccessibleName(parts.join(' '));
        if (auto *edit = dynamic_cast<DialogField *>(widget))
            edit->labelledBy(labelWidgets);
        if (by.above)
            if (auto takes = kTakes.find(by.above->text); takes != kTakes.end())
                widget->setAccessibleDescription(takes->second);
    }
    for (auto &[label, its] : named)
        if (its.size() == 1)
            if (auto *shown = qobject_cast<QLabel *>(widgets_[label->handle]))
                shown->setBuddy(widgets_[its.front()->handle]);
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
    // What the program shows is no change of the person's.
    QScopedValueRollback<bool> showing(refreshing_, true);
    auto shown = shownChanges_.find(handle);
    if (shown == shownChanges_.end() || shown->second != control->programChanges) {
        shownChanges_[handle] = control->programChanges;
        if (auto *edit = qobject_cast<QLineEdit *>(it->second)) {
            if (edit->text().toStdString() != control->text)
                edit->setText(qtext(control->text));
            edit->setSelection(control->selectionStart, control->selectionEnd - control->selectionStart);
        } else if (auto *combo = qobject_cast<QComboBox *>(it->second)) {
            QStringList items;
            for (const std::string &item : control->items)
                items << qtext(item);
            QStringList listed;
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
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
            QTimer::singleShot(0, this, [this, control] {
                shownChanges_.erase(control);
                refresh(control);
            });
        }
    }
    return false;
}

void DialogWidget::goneFromOutside() {
    Window *dialog = findWindow(dialog_);
    if (!dialog)
        return;
    HWND cancel = nullptr, ok = nullptr;
    for (HWND handle : dialog->controls) {
        Window *control = findWindow(handle);
        if (control && control->kind == WindowKind::Button && control->id == IDCANCEL)
            cancel = handle;
        else if (control && control->kind == WindowKind::Button && control->id == IDOK)
            ok = handle;
    }
    person::click(cancel ? cancel : ok);
}

void DialogWidget::closeEvent(QCloseEvent *event) {
    event->ignore();
    person::closeDialog(dialog_);
}

} // namespace platform
