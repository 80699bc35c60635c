// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A dialog's text field as assistive technology meets it: its text to read
// and edit as Qt's own line edit gives it, and related to every label that
// names it, a grid's row and column both (Qt relates a field only to the one
// label whose buddy it is, and a label has one buddy).
#pragma once

#include <QAccessible>
#include <QLineEdit>
#include <QList>
#include <QPointer>

namespace platform {

class DialogField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // The labels that name it, in the order they are read.
    void labelledBy(QList<QWidget *> labels);
    QList<QWidget *> labels() const;

private:
    QList<QPointer<QWidget>> labels_;
};

// What assistive technology is told of a DialogField (a factory for
// QAccessible, installed while the desktop runs).
QAccessibleInterface *fieldAccessibility(const QString &className, QObject *object);

} // namespace platform
