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

StateWatch::StateWatch(QObject *parent, QString caption, Told told)
    : QObject(parent), caption_(std::move(caption)), told_(std::move(told)) {
    timer_.setInterval(kLookMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
    look();
}

// Looks since `count` last moved, up to kLately.
void StateWatch::Lately::look(uint64_t now) {
    if (now != count) {
        count = now;
        looks = 0;
    } else if (looks < kLately) {
        ++looks;
    }
}

void StateWatch::look() {
    BoxState state = stateSource ? stateSource() : BoxState{};
    notesIn_.look(state.cyclesWithNotesIn);
    notesOut_.look(state.cyclesWithNotesOut);
    // Where notes went: to an output that is there (the patchbay's links
    // are its own), to one that is absent, or nowhere.
    bool outputThere = state.patchbay;
    for (auto &[port, there] : state.outputs)
        outputThere |= there;
    bool outputOpen = state.patchbay || !state.outputs.empty();
    QString notes = notesOut_.looks < kLately ? (outputThere ? "Notes reached the output in the last seconds"
                                                             : "Notes came in, but the output is absent")
                    : notesIn_.looks >= kLately ? "No notes in the last seconds"
                    : outputOpen               ? "Notes came in, but none left for the output"
                                               : "Notes came in, with no output to go to";
    QString lines = (state.server.empty() ? QString("No JACK or PipeWire server answers")
                                          : "On the " + QString::fromStdString(state.server)) +
                    "\nInput: " + devices(state.inputs, false) + "\nOutput: " + devices(state.outputs, state.patchbay) +
                    "\n" + notes;
    if (lines != said_) {
        said_ = lines;
        told_(caption_ + "\n" + lines, lines);
    }
}

} // namespace platform
