// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "state_text.h"


namespace platform {
namespace {

BoxStateSource stateSource = nullptr;

constexpr int kLookMs = 1000;
// "The last seconds": notes that passed within this many looks.
constexpr int kLately = 3;

QString devices(const std::vector<std::pair<std::string, bool>> &open, bool patchbay) {
    QStringList names;
    for (auto &[port, there] : open)
        names << QString::fromStdString(port) + (there ? "" : " (absent)");
    if (patchbay)
        names << "the patchbay";
    return names.isEmpty() ? QString("none") : names.join(", ");
}

} // namespace

void tellStateBy(BoxStateSource source) { stateSource = source; }

StateWatch::StateWatch(QObject *parent, QString caption, std::function<void(const QString &)> told)
    : QObject(parent), caption_(std::move(caption)), told_(std::move(told)) {
    timer_.setInterval(kLookMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
    quietLooks_ = kLately; // no notes yet
    look();
}

void StateWatch::look() {
    BoxState state = stateSource ? stateSource() : BoxState{};
    if (state.cyclesWithInput != cyclesWithInput_) {
        cyclesWithInput_ = state.cyclesWithInput;
        quietLooks_ = 0;
    } else if (quietLooks_ < kLately) {
        ++quietLooks_;
    }
    QString text = caption_ + "\n" +
                   (state.server.empty() ? QString("No JACK or PipeWire server answers")
                                         : "On the " + QString::fromStdString(state.server)) +
                   "\nInput: " + devices(state.inputs, false) + "\nOutput: " + devices(state.outputs, state.patchbay) +
                   "\n" + (quietLooks_ < kLately ? "Notes passed in the last seconds" : "No notes in the last seconds");
    if (text != said_) {
        said_ = text;
        told_(text);
    }
}

} // namespace platform
