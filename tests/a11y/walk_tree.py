#!/usr/bin/python3
"""Prints what a screen reader finds in one application: every showing
node of its accessibility tree, one JSON object a line (depth, role, name,
states), read over AT-SPI. Usage: walk_tree.py PID"""

import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth, out):
    try:
        states = node.getState()
    except Exception:
        return
    if depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
        return
    out.append({
        "depth": depth,
        "role": node.getRoleName(),
        "name": node.name or "",
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
    })
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    out = []
    walk(app, 0, out)
    for node in out:
        print(json.dumps(node, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
