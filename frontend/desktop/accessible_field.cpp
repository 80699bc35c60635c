// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "accessible_field.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform {

// Replaces the earlier list instead of adding to it. The order given is kept, and relations()
// reports the labels in that order.
void DialogField::labelledBy(QList<QWidget *> labels) {
    labels_.clear();
    for (QWidget *label : labels)
        labels_ << label;
}

// A label destroyed since labelledBy() has turned its QPointer null and is left out, so callers
// get only live widgets and need no null check.
QList<QWidget *> DialogField::labels() const {
    QList<QWidget *> alive;
    for (const QPointer<QWidget> &label : labels_)
        if (label)
            alive << label;
    return alive;
}

namespace {

// Answers from the live DialogField at each call and keeps no copy of its text, selection or
// cursor. What it does not override falls to QAccessibleWidget.
class AccessibleField final : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit AccessibleField(DialogField *field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    // The caller gets a bare void pointer, so each cast must first pick the right base: with
    // several bases, the text interfaces lie at other addresses than the object itself.
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // Only Value is the field's content; name, description and the other kinds stay with the base
    // class.
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? field()->text() : QAccessibleWidget::text(kind);
    }
    void setText(QAccessible::Text kind, const QString &text) override {
        if (kind == QAccessible::Value)
            field()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    // The base class already finds a label whose buddy is this field. The labels from labelledBy()
    // are added to that, for a field named by both its row and its column.
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label)
            for (QWidget *label : field()->labels()) {
                QAccessibleInterface *labelInterface = QAccessible::queryAccessibleInterface(label);
                bool known = false;
                // A label that is both buddy and listed must appear once, so each is compared with
                // what is already in the list.
                for (auto &[already, relation] : related)
                    known |= already == labelInterface && relation == QAccessible::Label;
                if (labelInterface && !known)
                    related.push_back({labelInterface, QAccessible::Label});
            }
        return related;
    }

    // ---- Reading the text.
    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        // With nothing selected both ends stay 0, since selectionStart() would then give -1.
        if (index == 0 && field()->hasSelectedText()) {
            *start = field()->selectionStart();
            *end = *start + field()->selectionLength();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            field()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // The interface speaks of start and end, the line edit of start and length: 2 to 5 becomes
        // start 2, length 3.
        if (index == 0)
            field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return field()->text().mid(start, end - start); }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int offset) const override {
        // Where the line edit draws its text: inside its frame and margins.
        QStyleOptionFrame option;
        option.initFrom(field());
        QRect inside = field()->style()->subElementRect(QStyle::SE_LineEditContents, &option, field())
                           .marginsRemoved(field()->textMargins());
        QFontMetrics metrics(field()->font());
        QString text = field()->text();
        int x = inside.x() + metrics.horizontalAdvance(text.left(offset));
        // The position after the last character has no glyph, so it gets width 0; the test also
        // keeps at() within the text.
        int width = offset < text.size() ? metrics.horizontalAdvance(text.at(offset)) : 0;
        // The line is centred vertically: a 16-pixel font in a 20-pixel space starts 2 pixels
        // down.
        QRect rect(x, inside.y() + (inside.height() - metrics.height()) / 2, width, metrics.height());
        return QRect(field()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        // The point comes in screen coordinates, and cursorPositionAt() expects the field's own.
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int end) override { field()->setCursorPosition(end); }
    QString attributes(int, int *start, int *end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

    // ---- Editing it.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // Deleting and inserting both come through here, so this one read-only test covers them. In
    // "abcdef", replacing 2 to 4 with "XYZ" gives "abXYZef" and leaves the cursor at 5, just after
    // the new text.
    void replaceText(int start, int end, const QString &text) override {
        if (field()->isReadOnly())
            return;
        field()->setText(field()->text().replace(start, end - start, text));
        field()->setCursorPosition(start + int(text.size()));
    }

private:
    // The cast needs no check because the constructor accepts nothing but a DialogField.
    DialogField *field() const { return static_cast<DialogField *>(widget()); }
};

} // namespace

// Returning null for any other object lets Qt go on to its other factories. The object's type
// decides, not the class name: DialogField has no Q_OBJECT, so Qt knows it by its base's name.
QAccessibleInterface *fieldAccessibility(const QString &, QObject *object) {
    auto *field = dynamic_cast<DialogField *>(object);
    return field ? new AccessibleField(field) : nullptr;
}

} // namespace platform
