#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# What a screen reader sees of Vantrel, and what assistive technology does
# to it, through AT-SPI (the accessibility bus of the session it runs in).
#
#   atspi.py controls             every control: role, name, labelled-by, actions
#   atspi.py set NAME TEXT        puts TEXT into the text field named NAME
#   atspi.py press NAME           presses the button named NAME
#   atspi.py pick LABEL ENTRY     chooses ENTRY in the list labelled LABEL
#   atspi.py describe [NAME]      the icon's description (its state), or that of
#                                 the control named NAME
#   atspi.py menu                 presses the icon, and names the popup menu shown,
#                                 then each of its items: "item", name, key binding
import sys
import threading
import time

import pyatspi


def application(timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Vantrel":
                return app
        time.sleep(0.2)
    sys.exit("Vantrel is not on the accessibility bus")


# A role as the tests name it: AT-SPI 2.46 (Debian 12) calls a push button
# "push button", later ones "button".
ROLE_NAMES = {"button": "push button"}


def role(node):
    name = node.getRoleName()
    return ROLE_NAMES.get(name, name)


def nodes(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from nodes(child)


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def find(wanted, name):
    for node in nodes(application()):
        if role(node) == wanted and (node.name == name or name in labelled_by(node)):
            return node
    sys.exit("no %s named %r" % (wanted, name))


def do(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    sys.exit("%r has no action %s" % (node.name, name))


command = sys.argv[1]
if command == "controls":
    for node in nodes(application()):
        print("%s\t%s\t%s\t%s" % (role(node), node.name, ",".join(labelled_by(node)), ",".join(actions(node))))
elif command == "set":
    field = find("text", sys.argv[2])
    field.queryEditableText().setTextContents(sys.argv[3])
elif command == "press":
    do(find("push button", sys.argv[2]), "Press")
elif command == "pick":
    choices = find("combo box", sys.argv[2])[0]
    for i in range(choices.childCount):
        if choices[i].name == sys.argv[3]:
            do(choices[i], "Toggle")
            break
    else:
        sys.exit("no entry %r" % sys.argv[3])
elif command == "describe":
    if len(sys.argv) > 2:
        print(next(node for node in nodes(application()) if node.name == sys.argv[2]).description)
    else:
        print(application()[0].description)
elif command == "menu":
    shown = []

    def showing(event):
        if role(event.source) == "popup menu" and event.detail1:
            shown.append(event.source.name)
            for item in event.source:
                if item is not None and role(item) == "menu item":
                    binding = item.queryAction().getKeyBinding(0) if actions(item) else ""
                    shown.append("item\t%s\t%s" % (item.name, binding))

    pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")

    def press_then_stop():
        time.sleep(0.5)
        do(application()[0], "Press")
        time.sleep(1.5)
        pyatspi.Registry.stop()

    threading.Thread(target=press_then_stop).start()
    pyatspi.Registry.start()
    print("\n".join(shown))
else:
    sys.exit("unknown command " + command)
