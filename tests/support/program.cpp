// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "program.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "capture.h"
#include "user/front_end.h"
#include "user/person.h"
#include "virtual/virtual_midi.h"

namespace {

// Plays the user: each time the program waits for input, one step runs; when none are left, the
// window is closed. It keeps a reference to the run, which must outlive it, but its own copy of
// the steps.
class ScriptedFrontEnd final : public platform::FrontEnd {
public:
    ScriptedFrontEnd(const std::vector<Step> &steps, ProgramRun &run) : steps_(steps.begin(), steps.end()), run_(run) {}

    void waitForInput() override {
        if (!steps_.empty()) {
            // The step leaves the queue before it runs. If it opens something that waits for input
            // in turn, such as a modal dialog, that inner wait gets the next step and not this one
            // again.
            Step step = steps_.front();
            steps_.pop_front();
            step();
            return;
        }
        if (!closing_) {
            closing_ = true;
            // Posted, not sent, so the close passes through the program's own message loop.
            // closing_ makes sure it is asked for once.
            PostMessage(platform::mainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        }
        // A wait after the close was handled fails the test, and the quit message gives the loop a
        // way to end instead of waiting forever.
        ADD_FAILURE() << "the program waits for input after its window was closed";
        PostQuitMessage(99);
    }
    void wake() override {}
    int messageBox(HWND, const std::string &text, const std::string &, UINT) override {
        // Answered at once, so a message box uses up no step.
        run_.messageBoxes.push_back(text);
        return IDOK;
    }
    void beep() override { ++run_.beeps; }

private:
    std::deque<Step> steps_;
    ProgramRun &run_;
    bool closing_ = false;
};

} // namespace

ProgramRun runProgram(const std::vector<Step> &steps, HINSTANCE previousInstance) {
    ProgramRun run;
    platform::setFrontEnd(std::make_unique<ScriptedFrontEnd>(steps, run));
    {
        StderrCapture capture;
        char commandLine[] = "";
        run.exitCode = WinMain(reinterpret_cast<HINSTANCE>(1), previousInstance, commandLine, SW_SHOWNORMAL);
        // Taken while the capture is still alive, as it ends with this block.
        run.debugOutput = capture.take();
    }
    // The scripted front end refers to the local run, so it is replaced before this function
    // returns.
    platform::setFrontEnd(platform::makeHeadlessFrontEnd());
    return run;
}

// XDG_CONFIG_HOME stays set for the whole process afterwards. With create false the path is
// returned though no file is there, which lets a test start without settings.
std::string freshSettings(const std::string &contents, bool create) {
    std::string dir = scratchPath("config");
    std::string path = dir + "/vantrel.ini";
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    if (create) {
        std::ofstream out(path, std::ios::binary);
        out << contents;
    }
    return path;
}

// A file that cannot be opened reads as an empty string, just like an empty file. Binary mode
// keeps line ends as they are.
std::string readFileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void installTwoKeyboardsAndTwoSynths() {
    VirtualMidiInstall();
    VirtualMidiAddInput("Keyboard A");
    VirtualMidiAddInput("Keyboard B");
    VirtualMidiAddOutput("Synth A");
    VirtualMidiAddOutput("Synth B");
}

size_t traceLines(const ProgramRun &run) { return linesStartingWith(run.debugOutput, "Add split on").size(); }

HWND openDialog() { return platform::activeDialog(); }

// Looks up the active dialog anew on each call, so the same id can mean another control once a
// different dialog is open.
HWND control(int id) { return GetDlgItem(openDialog(), id); }

std::string textOf(HWND window) {
    platform::Window *w = platform::findWindow(window);
    // The marker tells a window that is not found from one whose text is empty.
    return w ? w->text : "<no window>";
}

// One entry for each item, so positions match the menu: Open, a separator and Exit give "Open",
// "-", "Exit". A menu that is not found gives an empty list.
std::vector<std::string> menuTexts(HMENU menu) {
    std::vector<std::string> texts;
    if (platform::Menu *m = platform::findMenu(menu))
        for (const platform::MenuItem &item : m->items)
            texts.push_back(item.flags & MF_SEPARATOR ? "-" : item.text);
    return texts;
}

void chooseFromIcon(UINT command) { platform::person::chooseSystemMenuItem(platform::mainWindow(), command); }
