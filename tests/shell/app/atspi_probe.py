#!/usr/bin/python3
"""Reads qvdesk's accessibility tree over AT-SPI for the end-to-end test.

  atspi_probe.py tree [FRAME]    prints the tree of the main window (or of the top-level object
                                 named FRAME): role, name, states per line
  atspi_probe.py text NAME [FRAME]  prints the text of the object named NAME
  atspi_probe.py action NAME     runs the default action of the object named NAME
  atspi_probe.py focus KEY...    presses the keys (xdotool) and prints the role and name of
                                 each object that gained the focus meanwhile, one a line

Exit status 0 on success, 1 when the program or the object is not on the bus, or when no
object gained the focus.
"""

import subprocess
import sys
import time

from gi.repository import GLib

import pyatspi


def main_window(name="Quorvia"):
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for index in range(app.childCount):
                frame = app.getChildAtIndex(index)
                if frame is not None and frame.name == name:
                    return frame
        time.sleep(0.1)
    return None


def walk(node, depth, visit):
    visit(node, depth)
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, visit)


def main():
    frame_name = "Quorvia"
    if sys.argv[1] == "tree" and len(sys.argv) > 2:
        frame_name = sys.argv[2]
    if sys.argv[1] == "text" and len(sys.argv) > 3:
        frame_name = sys.argv[3]
    frame = main_window(frame_name)
    if frame is None:
        print("no main window on the accessibility bus", file=sys.stderr)
        return 1
    if sys.argv[1] == "tree":
        def show(node, depth):
            states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
            print("  " * depth + f"{node.getRoleName()}|{node.name}|{' '.join(states)}")
        walk(frame, 0, show)
        return 0
    if sys.argv[1] == "text":
        found = []
        walk(frame, 0, lambda node, depth: found.append(node) if node.name == sys.argv[2] else None)
        if not found:
            print(f"no object named {sys.argv[2]}", file=sys.stderr)
            return 1
        text = found[0].queryText()
        print(text.getText(0, -1))
        return 0
    if sys.argv[1] == "action":
        found = []
        walk(frame, 0, lambda node, depth: found.append(node) if node.name == sys.argv[2] else None)
        if not found:
            print(f"no object named {sys.argv[2]}", file=sys.stderr)
            return 1
        action = found[0].queryAction()
        print(action.getName(0), action.getDescription(0))
        return 0 if action.doAction(0) else 1
    if sys.argv[1] == "focus":
        gained = []

        def on_focus(event):
            if event.detail1 and event.source is not None:
                gained.append(f"{event.source.getRoleName()}|{event.source.name}")

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        for key in sys.argv[2:]:
            subprocess.run(["/usr/bin/xdotool", "key", key], check=True)
        # Let the events of the keys arrive, then stop the loop.
        GLib.timeout_add(1500, pyatspi.Registry.stop)
        pyatspi.Registry.start()
        for line in gained:
            print(line)
        if not gained:
            print("no object gained the focus", file=sys.stderr)
            return 1
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
