// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The desktop front end under Qt's offscreen platform: the person uses the
// Qt widgets (menus, combo boxes, line edits, buttons, keys), so a fault in
// the front end's translation of what they do fails here.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

#include "frontend/desktop.h"
#include "frontend/desktop/dialog_units.h"
#include "user/front_end.h"
#include "user/person.h"
#include "program.h"
#include "scratch.h"
#include "vantrel.h"
#include "virtual/virtual_midi.h"

namespace {

using Steps = std::vector<std::function<void()>>;

// Finds a window by its object name and counts it only while it shows. A null result is therefore
// also how the tests tell that a dialog has closed, even if its widget still exists.
QWidget *topLevel(const QString &name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// The menu is looked up as a child of the icon window on each call, so no pointer is kept from one
// run to the next. Null when the icon window is not showing.
QMenu *systemMenu() {
    QWidget *icon = topLevel("icon");
    return icon ? icon->findChild<QMenu *>("systemMenu") : nullptr;
}

// The text has to match in full, with the ampersand of the mnemonic: "&Close" is found, "Close" is
// not. The first match wins, and null means there is none.
QAction *menuAction(QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Walks the system menu along path and triggers the last entry. A failed ASSERT returns from this
// function only, so the step that called it carries on.
void choose(const QStringList &path) {
    QMenu *menu = systemMenu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow(); // as when the person opens it
    for (int i = 0; i < path.size(); ++i) {
        QAction *action = menuAction(menu, path[i]);
        ASSERT_NE(action, nullptr) << path[i].toStdString();
        // For {"M&IDI", "&Configure..."}, the first entry only leads to its submenu and the second
        // is triggered. Each entry before the last therefore needs a submenu.
        if (i + 1 < path.size())
            menu = action->menu();
        else
            action->trigger();
    }
}

// Controls are found by the object name "id:" and their number, so OK is "id:1". The result is
// null when the dialog is not showing, the number is absent, or the widget is not a T.
template <class T> T *item(const char *dialog, int id) {
    QWidget *d = topLevel(dialog);
    return d ? d->findChild<T *>(QString("id:%1").arg(id)) : nullptr;
}

// What WinMain last returned. It stays -1 until a first run has come back, so a test that expects
// 0 cannot pass without one.
int exitCode = -1;

// Runs the program with the desktop front end; each step runs from within
// the program's own loop once it has dealt with everything the step before
// did. Then the person chooses Close from the icon's menu.
void runDesktop(Steps steps) {
    // Qt reads this variable when its application object is built, so it has to be set before the
    // front end is asked for.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's application object keeps referring to argc and argv for as long as it lives, hence
    // static storage and not locals of one run.
    static int argc = 1;
    static char name[] = "vantrel", *argv[] = {name, nullptr};
    platform::setFrontEnd(std::unique_ptr<platform::FrontEnd>(vantrelDesktopFrontEnd(argc, argv, nullptr)));
    // Added after the test's own steps, so that WinMain's loop has an end. A test must leave no
    // dialog open that would keep this Close from being reached or obeyed.
    steps.push_back([] { choose({"&Close"}); });
    size_t next = 0;
    QTimer timer;
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // One step at most for each tick, and only when the program has no message waiting. next
        // moves on before the step is called, so a step that spins a loop of its own cannot be
        // started a second time. Ticks after the last step do nothing.
        if (next < steps.size() && platform::messageQueueEmpty())
            steps[next++]();
    });
    timer.start();
    // WinMain takes its command line as a pointer to writable characters, so a string literal will
    // not do.
    char commandLine[] = "";
    // Blocks until the program ends. The timer and the lambda's references to steps and next stay
    // valid all that time, because they are locals of this call.
    exitCode = WinMain(reinterpret_cast<HINSTANCE>(1), nullptr, commandLine, SW_SHOWNORMAL);
    // The desktop front end is in place only during a run. Whatever the process does next meets
    // the headless one, until runDesktop is called again.
    platform::setFrontEnd(platform::makeHeadlessFrontEnd());
}

// Each test writes its settings, runs the program once or more, and then looks at the program's
// own state or at the settings file.
class Desktop : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", scratchPath("run").c_str(), 1);
        // The result is not looked at: from the second test on, the directory may already be
        // there, and that is fine. A runtime directory is to be open to its owner alone, hence
        // 0700.
        mkdir(scratchPath("run").c_str(), 0700);
        VirtualMidiInstall();
        // The order matters, since settings and lists refer to devices by number: 0 is none, 1 is
        // Keyboard A and 2 is Keyboard B. Another device here would change the entry counts and
        // indexes that the tests expect.
        VirtualMidiAddInput("Keyboard A");
        VirtualMidiAddInput("Keyboard B");
        VirtualMidiAddOutput("Synth A");
    }
    // Where this test's settings file is, as freshSettings gave it. The tests read the file back
    // through it after the run.
    std::string ini;
};

TEST_F(Desktop, TheIconCarriesTheSystemMenuAndNeverOpens) {
    ini = freshSettings("");
    // Filled inside a step and compared after the run, so these outlive the lambda that captures
    // them by reference.
    QStringList texts, midi;
    runDesktop({[&] {
                    QWidget *icon = topLevel("icon");
                    ASSERT_NE(icon, nullptr);
                    EXPECT_EQ(icon->windowTitle(), "MIDI Vantrel");
                    EXPECT_FALSE(icon->windowIcon().isNull());
                    // (An item's key is its shortcut, apart from its name.)
                    for (QAction *a : systemMenu()->actions())
                        texts << (a->isSeparator()           ? "-"
                                  : a->shortcut().isEmpty() ? a->text()
                                                            : a->text() + "\t" + a->shortcut().toString());
                    midi.clear();
                    for (QAction *a : menuAction(systemMenu(), "M&IDI")->menu()->actions())
                        midi << a->text();
                    EXPECT_FALSE(menuAction(systemMenu(), "&Size")->isEnabled());
                    // The first of three ways to open an icon. Restore and Maximize follow in
                    // steps of their own, and the last step checks that the window is still iconic
                    // after all three.
                    QTest::mouseDClick(icon, Qt::LeftButton);
                },
                [] { choose({"&Restore"}); },
                [] { choose({"Ma&ximize"}); },
                [] { EXPECT_TRUE(IsIconic(platform::mainWindow())); }});
    // The shortcut was joined on with a tab above, so Close reads "&Close\tAlt+F4" here although
    // its action's text is only "&Close".
    EXPECT_EQ(texts, (QStringList{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close\tAlt+F4", "-",
                                  "A&bout...", "M&IDI"}));
    EXPECT_EQ(midi, (QStringList{"&Configure...", "&Split Map..."}));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(Desktop, ConfigureIsDrawnFromItsTemplateAndChoosesDevices) {
    // Input 2 is Keyboard B. No output is given, so the output list has to start at its first
    // entry, index 0.
    ini = freshSettings("[MIDI Setup]\nInputDevice=2\n");
    runDesktop({[] { choose({"M&IDI", "&Configure..."}); },
                [] {
                    QWidget *dialog = topLevel("MidiConfig");
                    ASSERT_NE(dialog, nullptr);
                    EXPECT_EQ(dialog->windowTitle(), "Vantrel MIDI Configure");
                    // The expected positions are worked out from the dialog's own font, so they
                    // hold whatever font the machine running the test supplies.
                    platform::DialogUnits units(dialog->font());
                    EXPECT_EQ(dialog->size(), QSize(units.x(199), units.y(119)));
                    auto *input = item<QComboBox>("MidiConfig", 109);
                    auto *output = item<QComboBox>("MidiConfig", 105);
                    auto *ok = item<QPushButton>("MidiConfig", 1);
                    // The pointers are used from here on, and a null one would bring down the
                    // whole test process instead of failing this test.
                    ASSERT_TRUE(input && output && ok);
                    EXPECT_EQ(input->geometry().topLeft(), QPoint(units.x(29), units.y(27)));
                    EXPECT_EQ(ok->geometry(), QRect(units.x(51), units.y(99), units.x(40), units.y(14)));
                    EXPECT_TRUE(input->isEditable());
                    EXPECT_TRUE(ok->isDefault());
                    EXPECT_EQ(ok->text(), "&Ok");
                    EXPECT_EQ(input->count(), 3);
                    EXPECT_EQ(input->currentText(), "Keyboard B");
                    EXPECT_EQ(output->count(), 3);
                    EXPECT_EQ(output->currentIndex(), 0);
                    EXPECT_EQ(input->nextInFocusChain(), input->lineEdit()); // then the output list
                    // An editable combo box passes its focus on to its line edit, so either of the
                    // two may report it.
                    EXPECT_TRUE(input->hasFocus() || input->lineEdit()->hasFocus());
                    // The person picks with the keyboard: up in the input list, down in the output list.
                    QTest::keyClick(input, Qt::Key_Up);
                    // Up has taken the input from 2 to 1, and two Downs take the output from 0 to
                    // 2. The next step and the settings file are checked for those numbers.
                    QTest::keyClick(output, Qt::Key_Down);
                    QTest::keyClick(output, Qt::Key_Down);
                    QTest::mouseClick(ok, Qt::LeftButton);
                },
                [] {
                    // This step runs only once the program has dealt with the click on OK, so the
                    // dialog is gone and the choice has taken effect.
                    EXPECT_EQ(topLevel("MidiConfig"), nullptr);
                    EXPECT_EQ(currentInputDev, 1);
                    EXPECT_EQ(currentOutputDev, 2);
                }});
    // Read after the program has ended, so it makes no difference whether the settings are written
    // at OK or on the way out.
    std::string file = readFileText(ini);
    EXPECT_NE(file.find("InputDevice=1"), std::string::npos);
    EXPECT_NE(file.find("OutputDevice=2"), std::string::npos);
}

TEST_F(Desktop, TypingIntoAListsFieldCountsAsNone) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\n");
    runDesktop({[] { choose({"M&IDI", "&Configure..."}); },
                [] {
                    auto *input = item<QComboBox>("MidiConfig", 109);
                    ASSERT_NE(input, nullptr);
                    // The field already reads "Keyboard A". Selecting it all makes the typing
                    // replace it with the very same text, so only the act of typing sets this
                    // apart from a choice in the list.
                    input->lineEdit()->selectAll();
                    QTest::keyClicks(input->lineEdit(), "Keyboard A");
                    QTest::keyClick(input->lineEdit(), Qt::Key_Return); // Enter presses OK
                },
                [] { EXPECT_EQ(hInDev, 0); }});
    // The run started with device 1 stored. Finding 0 shows that the typed name was not matched to
    // the entry of the same name.
    EXPECT_NE(readFileText(ini).find("InputDevice=0"), std::string::npos);
}

TEST_F(Desktop, SplitMapTypingAndEnter) {
    ini = freshSettings("");
    runDesktop({[] { choose({"M&IDI", "&Split Map..."}); },
                [] {
                    // Controls 240 and 200 belong to the first channel: its split point and the
                    // channel below it. The program's own functions count that channel as 0.
                    auto *split = item<QLineEdit>("SplitSet", 240);
                    auto *below = item<QLineEdit>("SplitSet", 200);
                    ASSERT_TRUE(split && below);
                    // Keyboard focus is only real in an active window, and the focus checks below
                    // depend on it.
                    ASSERT_TRUE(QTest::qWaitForWindowActive(topLevel("SplitSet")));
                    QTest::qWait(20); // what the activation set off
                    EXPECT_EQ(split->text(), "0");
                    EXPECT_EQ(below->text(), "1");
                    EXPECT_TRUE(split->hasFocus());
                    // With the caret at the start and nothing selected, a typed digit goes in
                    // front of the 0 and does not replace it.
                    EXPECT_EQ(split->cursorPosition(), 0);
                    EXPECT_FALSE(split->hasSelectedText());
                    EXPECT_EQ(split->nextInFocusChain(), below);
                    QTest::keyClick(split, Qt::Key_6); // before the 0: "60"
                    QTest::keyClick(split, Qt::Key_Tab);
                    EXPECT_TRUE(below->hasFocus());
                    // Selected so that "2" takes the place of the "1" that is there, and the field
                    // does not end up holding both digits.
                    below->selectAll();
                    QTest::keyClicks(below, "2");
                    QTest::keyClick(below, Qt::Key_Return);
                },
                [] {
                    EXPECT_EQ(topLevel("SplitSet"), nullptr);
                    // Checked in the program's memory here and in its settings file below, since
                    // either could be right without the other.
                    EXPECT_EQ(GetSplitPoint(0), 60);
                    EXPECT_EQ(GetBelow(0), 2);
                }});
    std::string file = readFileText(ini);
    EXPECT_NE(file.find("SplitPoint0=60"), std::string::npos);
    EXPECT_NE(file.find("ChannelBelow0=2"), std::string::npos);
}

// Text as it reaches a field from the keyboard through the desktop's input
// method (on X, even a plain key press comes as an input method's commit).
void typeThroughInputMethod(QWidget *field, const QString &text) {
    for (QChar c : text) {
        // One event for each character, delivered before sendEvent returns, so the field has taken
        // one in before the next is sent. No key event goes with it, so code that watches only key
        // presses sees nothing.
        QInputMethodEvent commit;
        commit.setCommitString(c);
        QApplication::sendEvent(field, &commit);
    }
}

// Keys as a person types them into a split point field holding "0".
TEST_F(Desktop, TypingIntoAFieldEditsItWhereTheCaretIs) {
    // what names the case in a failure message, keys does the typing, and stored is the number
    // expected in the settings. The field's text may have a leading zero that the stored number
    // lacks: End and then 12 gives "012", stored as 12.
    struct TypingCase {
        const char *what;
        std::function<void(QLineEdit *)> keys;
        const char *stored;
    } cases[] = {
        {"select all, then 123", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier); QTest::keyClicks(e, "123"); }, "123"},
        {"End, then 12", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_End); QTest::keyClicks(e, "12"); }, "12"},
        {"select all, then 123 through the input method",
         [](QLineEdit *e) {
             // The first committed character replaces the selection, and the ones after it follow
             // at the caret.
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             typeThroughInputMethod(e, "123");
         },
         "123"},
        {"End, 45 through the input method, Backspace, 6",
         [](QLineEdit *e) {
             // The text goes from "0" to "045", then "04" after Backspace, then "046", which is
             // stored as 46. Commits and key presses have to share one caret for this to come out.
             QTest::keyClick(e, Qt::Key_End);
             typeThroughInputMethod(e, "45");
             QTest::keyClick(e, Qt::Key_Backspace);
             typeThroughInputMethod(e, "6");
         },
         "46"},
        {"Delete, then 45", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Delete); QTest::keyClicks(e, "45"); }, "45"},
        {"End, 59, Backspace twice, 7",
         [](QLineEdit *e) {
             // "059" loses two characters and is "0" again, and the 7 makes it "07", stored as 7.
             QTest::keyClick(e, Qt::Key_End);
             QTest::keyClicks(e, "59");
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClicks(e, "7");
         },
         "7"},
        {"End, 5, Home, 6", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_End); QTest::keyClicks(e, "5"); QTest::keyClick(e, Qt::Key_Home); QTest::keyClicks(e, "6"); }, "605"},
    };
    // Each case is a whole run of the program with fresh settings, so what one case stores is not
    // what the next one is checked against.
    for (const TypingCase &c : cases) {
        ini = freshSettings("");
        // The runs share one process, and the case before has just stored a split point of its
        // own, 123 after the first.
        AddSplit(1, 0, 1); // the field shows "0" again
        QString shown;
        runDesktop({[] { choose({"M&IDI", "&Split Map..."}); },
                    [&] {
                        auto *split = item<QLineEdit>("SplitSet", 240);
                        ASSERT_NE(split, nullptr);
                        ASSERT_TRUE(QTest::qWaitForWindowActive(topLevel("SplitSet")));
                        QTest::qWait(20);
                        c.keys(split);
                        // Gives anything the typing set off later the time to change the text, so
                        // that shown is what a person would end up seeing.
                        QTest::qWait(20);
                        // Only for the failure message: it tells a wrong edit in the field from a
                        // right edit that was stored wrongly.
                        shown = split->text();
                        QTest::keyClick(split, Qt::Key_Return);
                    }});
        // The line end is part of what is looked for. Without it, "SplitPoint0=12" would also be
        // found in "SplitPoint0=123".
        std::string line = "SplitPoint0=" + std::string(c.stored) + "\n";
        EXPECT_NE(readFileText(ini).find(line), std::string::npos) << c.what << ": the field showed " << shown.toStdString();
    }
}

TEST_F(Desktop, TheSelectionTheProgramSetsShowsWhenItSetsIt) {
    ini = freshSettings("");
    AddSplit(1, 0, 1); // the field shows "0"
    runDesktop({[] { choose({"M&IDI", "&Split Map..."}); },
                [] {
                    auto *split = item<QLineEdit>("SplitSet", 240);
                    ASSERT_TRUE(QTest::qWaitForWindowActive(topLevel("SplitSet")));
                    QTest::qWait(20);
                    QTest::keyClick(split, Qt::Key_End);
                    QTest::keyClicks(split, "12");
                    // End put the caret behind the 0, so the text is "012" and the caret is at 3.
                    // That gives the next message a caret to move.
                    EXPECT_EQ(split->cursorPosition(), 3);
                    // The program sets the text and then a selection of its own.
                    SendDlgItemMessage(openDialog(), 240, WM_SETTEXT, 0, (LPARAM) "64");
                    // Looked at straight after the message, with no wait: the field has to be up
                    // to date by the time SendDlgItemMessage returns.
                    EXPECT_EQ(split->text(), "64");
                    EXPECT_EQ(split->cursorPosition(), 0);
                    // The start is in the low word and the end in the high word. From 1 to 2
                    // selects the one character at index 1, the "4" of "64".
                    SendDlgItemMessage(openDialog(), 240, EM_SETSEL, 0, MAKELONG(1, 2));
                    EXPECT_EQ(split->selectedText(), "4");
                    // The 9 replaces the selected "4", which shows that the selection is the
                    // field's real one and not just drawn.
                    QTest::keyClicks(split, "9");
                    EXPECT_EQ(split->text(), "69");
                    QTest::keyClick(split, Qt::Key_Escape);
                }});
}

TEST_F(Desktop, AListsFieldShowsExactlyWhatWasTyped) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\n");
    QString shown;
    runDesktop({[] { choose({"M&IDI", "&Configure..."}); },
                [&] {
                    auto *input = item<QComboBox>("MidiConfig", 109);
                    input->lineEdit()->selectAll();
                    // "Key" is the beginning of both keyboards' names. A combo box that completes
                    // as one types would turn it into a whole name, so the text has to stay at
                    // three characters with the caret at 3.
                    typeThroughInputMethod(input->lineEdit(), "Key");
                    QTest::qWait(20);
                    shown = input->lineEdit()->text();
                    EXPECT_EQ(input->lineEdit()->cursorPosition(), 3);
                    QTest::keyClick(input->lineEdit(), Qt::Key_Home);
                    // Goes in at the start, in front of "Key". Had any text still been selected,
                    // it would have been replaced.
                    QTest::keyClicks(input->lineEdit(), "A ");
                    EXPECT_EQ(input->lineEdit()->text(), "A Key");
                    QTest::keyClick(input->lineEdit(), Qt::Key_Escape);
                }});
    EXPECT_EQ(shown, "Key");
}

TEST_F(Desktop, EveryWindowCarriesTheIconTheErrorBoxToo) {
    ini = freshSettings("[MIDI Setup]\nOutputDevice=5\n");
    // Both start as false, so a box that never appears fails the test just as one without an icon
    // does.
    bool boxIcon = false, dialogIcon = false;
    runDesktop({[&] {
                    // The message box is looked for by its type, since topLevel finds only windows
                    // whose object name is known.
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                            boxIcon = !box->windowIcon().isNull();
                            // The box is up during start-up and has to be answered before the menu
                            // is used in the next step.
                            box->button(QMessageBox::Ok)->click();
                        }
                },
                [] { choose({"A&bout..."}); },
                [&] {
                    dialogIcon = !topLevel("AboutBox")->windowIcon().isNull();
                    QTest::keyClick(item<QPushButton>("AboutBox", 1), Qt::Key_Return);
                }});
    EXPECT_TRUE(boxIcon);
    EXPECT_TRUE(dialogIcon);
}

// Keyboard focus and the default button stand out by 3:1 at least from what
// is next to them, and never look alike, in light, dark and high-contrast
// palettes, and in one whose highlight is the buttons' own face colour; the
// Split Map's divider stands out from its window.
// WCAG's contrast ratio of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b) {
    // Turns the stored sRGB values back into amounts of light, then weighs them by how bright each
    // primary looks to the eye.
    auto luminance = [](const QColor &colour) {
        auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Fields share the window's colour, and selected text takes it too, so a palette is described by
// four colours. Roles not set here keep Qt's own.
QPalette paletteOf(QColor window, QColor text, QColor button, QColor highlight) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, window);
    return p;
}

TEST_F(Desktop, FocusAndTheDefaultButtonStandOutInEveryPalette) {
    ini = freshSettings("");
    // In the last palette the highlight equals the button face, so a focus ring drawn in the plain
    // highlight colour would have a contrast of 1 there and could not be seen.
    const std::pair<const char *, QPalette> palettes[] = {
        {"light", QPalette()},
        {"dark", paletteOf(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x82, 0xda))},
        {"dark, its highlight dim", paletteOf(QColor(0x2b, 0x2b, 0x2b), QColor(0xe0, 0xe0, 0xe0), QColor(0x3c, 0x3c, 0x3c), QColor(0x18, 0x40, 0x70))},
        {"high contrast, dark", paletteOf(Qt::black, Qt::white, Qt::black, QColor(0x00, 0xff, 0xff))},
        {"high contrast, light", paletteOf(Qt::white, Qt::black, Qt::white, QColor(0x00, 0x00, 0xc0))},
        {"the highlight is the face", paletteOf(QColor(0xe0, 0xe0, 0xe0), Qt::black, QColor(0x30, 0x8c, 0xc6), QColor(0x30, 0x8c, 0xc6))},
    };
    // The starting values fail the checks at the end: 0 where at least 3 is wanted, 99 where less
    // than 1.5 is. A measurement that was never made cannot pass.
    struct Seen {
        double ringOnFace = 0, defaultOnWindow = 0, defaultOnFace = 0, ringOnDefault = 99, dividerOnWindow = 0;
    };
    std::vector<Seen> seen;
    Steps steps;
    // Four steps for each palette: open Configure, measure it, open the Split Map, measure it. All
    // six palettes go through a single run of the program.
    for (auto &[name, palette] : palettes) {
        // The steps run long after this loop has ended, so each one carries its own copy of the
        // palette.
        QPalette p = palette;
        // Set before the dialog is opened, so the dialog is built and drawn with this palette from
        // the start.
        steps.push_back([p] {
            QApplication::setPalette(p);
            choose({"M&IDI", "&Configure..."});
        });
        steps.push_back([&seen] {
            QWidget *dialog = topLevel("MidiConfig");
            ASSERT_NE(dialog, nullptr);
            auto *ok = item<QPushButton>("MidiConfig", 1), *cancel = item<QPushButton>("MidiConfig", 2);
            ASSERT_TRUE(ok && cancel && ok->isDefault());
            // Focus moves to Cancel while OK stays the default, so the two marks are on different
            // buttons and can be measured apart. The reason given is Tab, as a style may show
            // focus only when it came from the keyboard.
            cancel->setFocus(Qt::TabFocusReason);
            QTest::qWait(20);
            QImage image = dialog->grab().toImage();
            // Samples at half the button's height, dx pixels from its left edge: -3 is the window
            // beside it, 0 the button's edge, 4 where a focus ring runs, and 8 the face.
            auto at = [&](QPushButton *b, int dx) { return QColor(image.pixel(b->geometry().left() + dx, b->geometry().center().y())); };
            Seen s;
            s.ringOnFace = contrast(at(cancel, 4), at(cancel, 8));
            s.defaultOnWindow = contrast(at(ok, 0), at(ok, -3));
            s.defaultOnFace = contrast(at(ok, 0), at(ok, 8));
            s.ringOnDefault = contrast(at(ok, 4), at(ok, 8)); // none: it has no focus
            seen.push_back(s);
            // Closes the dialog before the next step opens the Split Map from the menu.
            QTest::keyClick(cancel, Qt::Key_Escape);
        });
        steps.push_back([] { choose({"M&IDI", "&Split Map..."}); });
        steps.push_back([&seen] {
            QWidget *dialog = topLevel("SplitSet");
            ASSERT_NE(dialog, nullptr);
            QFrame *divider = nullptr;
            // Labels are QFrames as well, so findChildren returns them too. Comparing the
            // meta-object keeps only a plain QFrame, which is the divider.
            for (QFrame *frame : dialog->findChildren<QFrame *>())
                if (frame->metaObject() == &QFrame::staticMetaObject)
                    divider = frame;
            ASSERT_NE(divider, nullptr);
            QImage image = dialog->grab().toImage();
            QPoint middle = divider->geometry().center();
            // The second sample is at the same height, half the divider's width and 4 pixels to
            // the right of its middle, so it lies on the window beside the line.
            QColor line(image.pixel(middle)), window(image.pixel(middle.x() + divider->width() / 2 + 4, middle.y()));
            // Completes the entry that this palette's Configure step added, so the two measuring
            // steps have to stay in this order.
            seen.back().dividerOnWindow = contrast(line, window);
            QTest::keyClick(item<QLineEdit>("SplitSet", 240), Qt::Key_Escape);
        });
    }
    runDesktop(steps);
    // A step that gave up early adds no entry. The check also keeps the indexes into palettes
    // below matched to the right measurements.
    ASSERT_EQ(seen.size(), std::size(palettes));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(palettes[i].first);
        EXPECT_GE(seen[i].ringOnFace, 3.0);
        EXPECT_GE(seen[i].defaultOnWindow, 3.0);
        EXPECT_GE(seen[i].defaultOnFace, 3.0);
        EXPECT_LT(seen[i].ringOnDefault, 1.5);
        EXPECT_GE(seen[i].dividerOnWindow, 3.0);
    }
}

// Every size a desktop asks for is drawn, not blown up from the 32-pixel
// image: on a screen at twice the density, in a large panel, at 16 pixels.
TEST_F(Desktop, TheIconIsDrawnAtEverySizeAsked) {
    ini = freshSettings("");
    QList<QSize> sizes;
    // Becomes true at the first 2 x 2 block whose pixels are not all alike, and the search stops
    // there.
    bool finer = false;
    QSize large;
    runDesktop({[&] {
        QIcon icon = topLevel("icon")->windowIcon();
        sizes = icon.availableSizes();
        // 32 is the size in logical pixels and 2.0 the screen's density, so the image itself
        // should have 64 x 64 pixels.
        QImage image = icon.pixmap(QSize(32, 32), 2.0).toImage();
        large = image.size();
        // Blown up from 32 pixels, every pixel would be one of a 2 x 2 block.
        for (int y = 0; y + 1 < image.height() && !finer; y += 2)
            for (int x = 0; x + 1 < image.width() && !finer; x += 2)
                finer = image.pixel(x, y) != image.pixel(x + 1, y) || image.pixel(x, y) != image.pixel(x, y + 1);
    }});
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    EXPECT_EQ(large, QSize(64, 64));
    EXPECT_TRUE(finer) << "the 64-pixel icon is the 32-pixel one blown up";
}

TEST_F(Desktop, ACloseAskedForWhileABoxIsUpAnswersTheBox) {
    ini = freshSettings("[MIDI Setup]\nOutputDevice=5\n");
    bool boxWasUp = false;
    runDesktop({[&] {
        // Gathers over all the windows with |=, so that a window which is no message box cannot
        // undo an earlier find.
        for (QWidget *w : QApplication::topLevelWidgets())
            boxWasUp |= qobject_cast<QMessageBox *>(w) && w->isVisible();
        // No step here clicks the box's OK, so this request is what has to answer it.
        platform::requestMainWindowClose(); // as a signal's thread does
    }});
    EXPECT_TRUE(boxWasUp);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(Desktop, EscapeAndTheTitleBarCloseCancelSplitMapButNotAbout) {
    ini = freshSettings("");
    // Taken before the run and not assumed to be 0, since earlier tests in the same process may
    // have changed the split map.
    WORD before = GetSplitPoint(0);
    runDesktop({[] { choose({"M&IDI", "&Split Map..."}); },
                [] {
                    // Makes the field differ from what is stored. Without it, cancelling and
                    // storing would look the same in the next step.
                    QTest::keyClicks(item<QLineEdit>("SplitSet", 240), "9");
                    QTest::keyClick(item<QLineEdit>("SplitSet", 240), Qt::Key_Escape);
                },
                [before] {
                    EXPECT_EQ(topLevel("SplitSet"), nullptr);
                    EXPECT_EQ(GetSplitPoint(0), before);
                    choose({"M&IDI", "&Split Map..."});
                },
                [] { topLevel("SplitSet")->close(); },
                [] {
                    EXPECT_EQ(topLevel("SplitSet"), nullptr);
                    choose({"A&bout..."});
                },
                [] {
                    QWidget *about = topLevel("AboutBox");
                    ASSERT_NE(about, nullptr);
                    EXPECT_EQ(item<QLabel>("AboutBox", 101)->text(), "MIDI Vantrel Version 0.1 Beta"); // the program's own title
                    EXPECT_FALSE(item<QLabel>("AboutBox", -1)->pixmap().isNull());
                    // Escape and the window's close are both tried in this step, and the next one
                    // asserts that the box is still there after them.
                    QTest::keyClick(item<QPushButton>("AboutBox", 1), Qt::Key_Escape);
                    about->close();
                },
                [] {
                    ASSERT_NE(topLevel("AboutBox"), nullptr);
                    // OK is the way out of the About box. It has to be closed here for the run to
                    // go on to its end.
                    QTest::keyClick(item<QPushButton>("AboutBox", 1), Qt::Key_Return);
                },
                [] { EXPECT_EQ(topLevel("AboutBox"), nullptr); }});
    EXPECT_EQ(exitCode, 0);
}

// What a screen reader says of each field: the labels that stand by it. The
// 32 fields of the Split Map all differently; each list by the label above
// it (Qt names an editable list by its text on Linux, and its label for
// assistive technology is the label it is given).
TEST_F(Desktop, EveryFieldIsNamedByTheLabelsThatStandByIt) {
    ini = freshSettings("");
    QStringList names;
    runDesktop({[] { choose({"M&IDI", "&Split Map..."}); },
                [&] {
                    // Names are gathered in pairs, split point first, so channel n is at 2(n - 1)
                    // and the place after it. Index 16 is channel 9's split point, and index 31 is
                    // the channel below of channel 16.
                    for (int channel = 1; channel <= 16; ++channel)
                        for (int id : {239 + channel, 199 + channel})
                            names << item<QLineEdit>("SplitSet", id)->accessibleName();
                    QTest::keyClick(item<QLineEdit>("SplitSet", 240), Qt::Key_Escape);
                },
                [] { choose({"M&IDI", "&Configure..."}); },
                [] {
                    QWidget *dialog = topLevel("MidiConfig");
                    // Looking up a label that has no buddy gives a null pointer from the map, so
                    // the checks below fail without a crash.
                    std::map<QString, QWidget *> labelled;
                    for (QLabel *label : dialog->findChildren<QLabel *>())
                        if (label->buddy())
                            labelled[label->text()] = label->buddy();
                    EXPECT_EQ(labelled["Input Device:"], item<QComboBox>("MidiConfig", 109));
                    EXPECT_EQ(labelled["Output Device:"], item<QComboBox>("MidiConfig", 105));
                    EXPECT_EQ(item<QComboBox>("MidiConfig", 109)->accessibleName(), "Input Device:");
                    QTest::keyClick(item<QComboBox>("MidiConfig", 109), Qt::Key_Escape);
                },
                [] { choose({"A&bout..."}); },
                [] {
                    EXPECT_EQ(item<QLabel>("AboutBox", -1)->accessibleName(), "Vantrel");
                    QTest::keyClick(item<QPushButton>("AboutBox", 1), Qt::Key_Return);
                }});
    // Has to hold before the names are indexed: with fewer of them, names[31] would be out of
    // range.
    ASSERT_EQ(names.size(), 32);
    EXPECT_EQ(names[0], "1. Split Point");
    EXPECT_EQ(names[1], "1. Channel Below");
    EXPECT_EQ(names[16], "9. Split Point");
    EXPECT_EQ(names[31], "16. Channel Below");
    // A set drops duplicates, so it has 32 members only if no two fields share a name.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 32);
}

// Text put into a field, and an entry chosen, by assistive technology (as
// voice control and screen readers do it: the text set, the entry selected
// in the list that is not shown) is what OK stores.
TEST_F(Desktop, WhatAssistiveTechnologyPutsInIsStored) {
    ini = freshSettings("");
    runDesktop({[] { choose({"M&IDI", "&Split Map..."}); },
                [] {
                    // setText makes Qt emit textChanged but not textEdited, which is kept for a
                    // user's editing. The front end therefore has to notice text that arrives
                    // without a key press.
                    item<QLineEdit>("SplitSet", 240)->setText("64");
                    item<QLineEdit>("SplitSet", 200)->setText("3");
                    item<QPushButton>("SplitSet", 1)->click();
                },
                [] {
                    EXPECT_EQ(GetSplitPoint(0), 64);
                    EXPECT_EQ(GetBelow(0), 3);
                    choose({"M&IDI", "&Configure..."});
                },
                [] {
                    auto *output = item<QComboBox>("MidiConfig", 105);
                    // Selects row 2 in the hidden list only. The combo box's current index does
                    // not follow a bare selection by itself, so the front end has to carry it over
                    // before OK stores 2.
                    output->view()->selectionModel()->select(output->model()->index(2, 0),
                                                             QItemSelectionModel::ClearAndSelect);
                    item<QPushButton>("MidiConfig", 1)->click();
                },
                [] { EXPECT_EQ(currentOutputDev, 2); }});
    std::string file = readFileText(ini);
    EXPECT_NE(file.find("SplitPoint0=64"), std::string::npos);
    EXPECT_NE(file.find("ChannelBelow0=3"), std::string::npos);
    EXPECT_NE(file.find("OutputDevice=2"), std::string::npos);
}

// The icon window is a button named by its caption; its first action opens
// the system menu; its description says the state.
TEST_F(Desktop, TheIconIsAButtonWhosePressOpensItsMenu) {
    ini = freshSettings("");
    bool opened = false;
    QString description;
    runDesktop({[&] {
        QWidget *icon = topLevel("icon");
        // Asks Qt for the same object a screen reader would be given. Qt keeps ownership of it, so
        // it is not deleted here.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(icon);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), "MIDI Vantrel");
        description = accessible->text(QAccessible::Description);
        QAccessibleActionInterface *actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        // The first name is read and used below, which needs a list that is not empty.
        ASSERT_FALSE(actions->actionNames().isEmpty());
        EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
        actions->doAction(actions->actionNames().first());
        // Read as soon as doAction returns, so the menu has to be up by then, and the press must
        // not wait for a choice to be made.
        opened = systemMenu()->isVisible();
        EXPECT_EQ(systemMenu()->accessibleName(), "MIDI Vantrel");
        // Put away before the step that runDesktop adds chooses Close from this same menu.
        systemMenu()->hide();
    }});
    EXPECT_TRUE(opened);
    // The settings are empty, so no input is open and the description has to say so.
    EXPECT_TRUE(description.contains("Input: none")) << description.toStdString();
}

TEST_F(Desktop, AFailedOpenShowsAModalMessageBox) {
    // Only one output is added in SetUp, and no device stands for number 5, so opening it at
    // start-up fails and brings up the box.
    ini = freshSettings("[MIDI Setup]\nOutputDevice=5\n");
    QString text, caption;
    runDesktop({[&] {
        // The box is up during start-up: its own loop runs this step.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                text = box->text();
                caption = box->windowTitle();
                EXPECT_TRUE(box->isModal());
                // Its text and OK alone, as MB_OK asks.
                EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
                // With a single button, the click below is the only answer the box offers.
                EXPECT_EQ(box->buttons().size(), 1);
                // Lets start-up go on. The strings were copied out first, because the box need not
                // outlive its answer.
                box->button(QMessageBox::Ok)->click();
            }
    }});
    EXPECT_EQ(caption, "Vantrel");
    // It names the device, the output stored (which no device stands for).
    EXPECT_EQ(text, "The MIDI output chosen is not there (it may have been unplugged or its program closed).");
    // The failed open is reported and no more: the program still runs on, takes Close from the
    // menu and ends normally.
    EXPECT_EQ(exitCode, 0);
}

} // namespace
