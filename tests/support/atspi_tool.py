#!/usr/bin/python3
"""Drives one running program through its accessibility tree (AT-SPI), as a screen reader does.

Reads one JSON request per line on standard input and answers each with one JSON line:
{"ok": true, ...} or {"ok": false, "error": "..."}. The program is named by its process id.

A query picks nodes: {"role": "push button", "name": "OK"} with optional
  "contains": a part of the name,
  "window": the name of the top-level window (frame or dialog) it must be in,
  "showing": true to take only nodes on screen,
  "index": which of the matches (default 0).
Roles are AT-SPI role names; "window" matches any top-level window (wx dialogs are "frame"s) ("push button", "menu item", "text", "label", "table cell",
"tree table", "page tab", "check box", "combo box", "frame", "dialog", "alert", ...).
"""
import json
import subprocess
import sys
import time

import pyatspi

PID = int(sys.argv[1])


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def app_root():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == PID:
                return app
        except Exception:
            continue
    return None


def states_of(node):
    try:
        # States are cached from the program's events, and a button whose tool bar item changes
        # its sensitivity gets none: read them afresh.
        try:
            node.clear_cache()
        except Exception:
            pass
        states = node.getState()
        return sorted(pyatspi.stateToString(s) for s in states.getStates())
    except Exception:
        return []


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    out = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            out.append(child)
    return out


# X keysyms of the keys tests press.
KEYSYMS = {"Tab": 0xff09, "Return": 0xff0d, "Escape": 0xff1b, "space": 0x20, "Delete": 0xffff,
           "BackSpace": 0xff08, "Home": 0xff50, "Left": 0xff51, "Up": 0xff52, "Right": 0xff53,
           "Down": 0xff54, "End": 0xff57, "Page_Up": 0xff55, "Page_Down": 0xff56, "Menu": 0xff67,
           "c": 0x63, "v": 0x76, "x": 0x78}

TOP_ROLES = {"frame", "dialog", "alert", "window", "file chooser"}


def walk(node, window=None, depth=0, path=()):
    """Yields (node, top-level window name, path) for the subtree, depth first."""
    role = role_of(node)
    if depth == 1 or (role in TOP_ROLES and window is None):
        window = name_of(node)
    yield node, window, path
    if depth > 60:
        return
    # Large tables: cells are read on demand by the table commands, not walked here.
    for i, child in enumerate(children(node)):
        yield from walk(child, window, depth + 1, path + (i,))


def matches(node, window, q):
    role = q.get("role")
    # wx dialogs are plain GTK windows ("frame"): "window" stands for any top-level window.
    if role == "window":
        if role_of(node) not in TOP_ROLES:
            return False
    elif role and role_of(node) != role:
        return False
    name = name_of(node)
    if "name" in q and q["name"] is not None and name != q["name"]:
        # GTK keeps mnemonic underscores out of names; menus may carry the accelerator after a tab.
        if name.replace("_", "").split("\t")[0] != q["name"].replace("&", ""):
            return False
    if q.get("contains") and q["contains"] not in name:
        return False
    if q.get("window") and window != q["window"]:
        return False
    if q.get("showing") and "showing" not in states_of(node):
        return False
    return True


def find_all(q):
    root = app_root()
    if root is None:
        return []
    return [(n, w, p) for n, w, p in walk(root) if matches(n, w, q)]


def find_one(q):
    found = find_all(q)
    index = q.get("index", 0)
    if index < len(found):
        return found[index][0]
    return None


def describe(node, window=None, path=()):
    return {
        "role": role_of(node),
        "name": name_of(node),
        "window": window,
        "states": states_of(node),
        "text": text_of(node),
        "description": node.description or "",
        "path": list(path),
    }


def do_action(node, wanted=None):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = 0
    if wanted is not None:
        if wanted not in names:
            raise RuntimeError("no action %r; has %r" % (wanted, names))
        index = names.index(wanted)
    if action.nActions == 0:
        raise RuntimeError("the node has no action")
    if not action.doAction(index):
        raise RuntimeError("the action %r failed" % names[index])


def entry_after_label(label_query):
    label = find_one(label_query)
    if label is None:
        return None
    parent = label.parent
    siblings = children(parent)
    start = None
    for i, s in enumerate(siblings):
        if s == label:
            start = i
            break
    if start is None:
        return None
    for s in siblings[start + 1:]:
        node = first_editable(s)
        if node is not None:
            return node
        if role_of(s) in ("combo box", "spin button", "check box", "radio button"):
            return s
    return None


def first_editable(node, depth=0):
    try:
        node.queryEditableText()
        return node
    except Exception:
        pass
    if depth > 3:
        return None
    for c in children(node):
        found = first_editable(c, depth + 1)
        if found is not None:
            return found
    return None


def cell_text(cell):
    """A cell's text; a cell that packs several renderers (an icon and a text) shows its parts'."""
    if cell is None:
        return ""
    name = name_of(cell)
    if name:
        return name
    return " ".join(n for n in (name_of(c) for c in children(cell)) if n)


def table_rows(table):
    """Cell texts row by row, from the Table interface (or the cells when it is missing)."""
    rows = []
    try:
        t = table.queryTable()
        for r in range(t.nRows):
            row = []
            for c in range(t.nColumns):
                row.append(cell_text(t.getAccessibleAt(r, c)))
            rows.append(row)
        return rows
    except NotImplementedError:
        pass
    cells = [c for c in children(table) if role_of(c) == "table cell"]
    return [[name_of(c)] for c in cells]


def table_headers(table):
    try:
        t = table.queryTable()
        out = []
        for c in range(t.nColumns):
            h = t.getColumnHeader(c)
            out.append(name_of(h) if h is not None else t.getColumnDescription(c))
        return out
    except Exception:
        return [name_of(c) for c in children(table) if role_of(c) == "table column header"]


def select_row(table, text, add=False):
    t = table.queryTable()
    for r in range(t.nRows):
        for c in range(t.nColumns):
            cell = t.getAccessibleAt(r, c)
            if cell is not None and cell_text(cell) == text:
                if not add:
                    try:
                        table.querySelection().clearSelection()
                    except Exception:
                        pass
                if not t.addRowSelection(r):
                    # Some tables select through their cells only.
                    table.querySelection().selectChild(cell.getIndexInParent())
                return r
    raise RuntimeError("no row shows %r" % text)


def visible_box(node):
    """The part of the node's box that its scrolled parents show: (x, y, width, height)."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    left, top = box.x, box.y
    right, bottom = box.x + box.width, box.y + box.height
    parent = node.parent
    while parent is not None and role_of(parent) not in TOP_ROLES:
        try:
            outer = parent.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            outer = None
        if outer is not None and outer.width > 0 and outer.height > 0:
            left, top = max(left, outer.x), max(top, outer.y)
            right = min(right, outer.x + outer.width)
            bottom = min(bottom, outer.y + outer.height)
        parent = parent.parent
    if right <= left or bottom <= top:
        return box.x, box.y, box.width, box.height
    return left, top, right - left, bottom - top


def click_middle(node, button):
    """A pointer click ("b1c" left, "b3c" right, "b1d" double) in the middle of what the screen
    shows of the node: a tree cell wider than its scrolled pane is clicked inside the pane."""
    x, y, width, height = visible_box(node)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, button)


def handle(req):
    cmd = req.get("cmd")
    q = req.get("query", {})
    if cmd == "ping":
        return {"found": app_root() is not None}
    if cmd == "find":
        return {"nodes": [describe(n, w, p) for n, w, p in find_all(q)]}
    if cmd == "wait":
        until = time.monotonic() + req.get("timeout", 10.0)
        gone = req.get("gone", False)
        while True:
            found = find_all(q)
            if gone and not found:
                return {"nodes": []}
            if not gone and len(found) > q.get("index", 0):
                n, w, p = found[q.get("index", 0)]
                return {"nodes": [describe(n, w, p)]}
            if time.monotonic() >= until:
                raise RuntimeError("timed out waiting for %s%s" % ("the end of " if gone else "", json.dumps(q)))
            time.sleep(0.1)
    if cmd == "action":
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        do_action(node, req.get("action"))
        return {}
    if cmd == "set_text":
        if "label" in req:
            node = entry_after_label(req["label"])
        else:
            node = find_one(q)
        if node is None:
            raise RuntimeError("no entry for %s" % json.dumps(req.get("label", q)))
        try:
            node.queryComponent().grabFocus()
        except Exception:
            pass
        node.queryEditableText().setTextContents(req["text"])
        return {}
    if cmd == "entry":
        node = entry_after_label(req["label"])
        if node is None:
            raise RuntimeError("no entry after %s" % json.dumps(req["label"]))
        return {"nodes": [describe(node)]}
    if cmd == "rows":
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        return {"rows": table_rows(node), "headers": table_headers(node)}
    if cmd == "select_row":
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        return {"row": select_row(node, req["text"], req.get("add", False))}
    if cmd == "select_child":
        # Page tabs, list items: select by the child's name through the parent's Selection.
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        node.parent.querySelection().selectChild(node.getIndexInParent())
        return {}
    if cmd == "menu":
        # A menu bar path: each level is a menu or menu item named by its text, inside the last.
        root = app_root()
        if root is None:
            raise RuntimeError("the program is not on the accessibility bus")
        menu_roles = ("menu bar", "menu", "menu item", "check menu item", "radio menu item")
        scope = [(n, w, p) for n, w, p in walk(root)
                 if role_of(n) == "menu bar" and (not req.get("window") or w == req["window"])]
        if not scope:
            raise RuntimeError("no menu bar")
        node = scope[0][0]
        for i, text in enumerate(req["path"]):
            found = None
            for n, w, p in walk(node):
                if n != node and role_of(n) in menu_roles and matches(n, w, {"name": text}):
                    found = n
                    break
            if found is None:
                raise RuntimeError("no menu entry %r under %r" % (text, name_of(node)))
            node = found
        if "sensitive" not in states_of(node):
            raise RuntimeError("the menu entry %r is disabled" % req["path"][-1])
        do_action(node)
        return {}
    if cmd == "mouse":
        # A mouse click at the middle of the node ("b1c" left, "b3c" right: a context menu,
        # "b1d" a double click), or "abs": the pointer only moved there.
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        click_middle(node, req.get("button", "b1c"))
        return {}
    if cmd == "drag":
        # The left button pressed at a point of the screen, the pointer moved in steps to the
        # middle of the node and released there: a drag as a user's hand makes it.
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        bx, by, bw, bh = visible_box(node)
        fx, fy = req["x"], req["y"]
        tx, ty = bx + bw // 2, by + bh // 2
        gen = pyatspi.Registry.generateMouseEvent
        gen(fx, fy, "abs")
        time.sleep(0.2)
        gen(fx, fy, "b1p")
        time.sleep(0.2)
        steps = 12
        for i in range(1, steps + 1):
            gen(fx + (tx - fx) * i // steps, fy + (ty - fy) * i // steps, "abs")
            time.sleep(0.05)
        time.sleep(0.3)
        gen(tx, ty, "b1r")
        return {}
    if cmd == "choose":
        # A drop-down list (found by its label or a query): the item with this text.
        combo = entry_after_label(req["label"]) if "label" in req else find_one(q)
        if combo is None or role_of(combo) != "combo box":
            raise RuntimeError("no drop-down list for %s" % json.dumps(req.get("label", q)))
        items = [n for n, w, p in walk(combo) if role_of(n) == "menu item"]
        names = [name_of(n) for n in items]
        if req["item"] not in names:
            raise RuntimeError("the list has no %r; it has %r" % (req["item"], names))
        if not combo.querySelection().selectChild(names.index(req["item"])):
            raise RuntimeError("the list refused %r" % req["item"])
        return {}
    if cmd == "cell_action":
        # A cell of the row that shows `text`: its action (toggle, activate, ...).
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        t = node.queryTable()
        for r in range(t.nRows):
            texts = [cell_text(t.getAccessibleAt(r, c)) for c in range(t.nColumns)]
            if req["text"] in texts:
                cell = t.getAccessibleAt(r, req["column"])
                if req.get("action") == "mouse":
                    # A click of the pointer in the cell's middle, as a user's.
                    click_middle(cell, "b1c")
                else:
                    do_action(cell, req.get("action"))
                return {}
        raise RuntimeError("no row shows %r" % req["text"])
    if cmd == "focus":
        node = find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(q))
        node.queryComponent().grabFocus()
        return {}
    if cmd == "key":
        # A key by its X keysym name ("Return", "Escape", "Delete"), to the focused window.
        keyval = req["keysym"]
        code = int(keyval) if str(keyval).isdigit() else KEYSYMS.get(keyval)
        if code is None:
            raise RuntimeError("unknown key %r" % keyval)
        # With "control" the key is pressed while Control is held (its modifier locked).
        control = 1 << 2
        if req.get("control"):
            pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_LOCKMODIFIERS)
        try:
            pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_SYM)
        finally:
            if req.get("control"):
                pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_UNLOCKMODIFIERS)
        return {}
    if cmd == "dump":
        root = app_root()
        if root is None:
            return {"text": "(no application with pid %d)" % PID}
        lines = []
        for n, w, p in walk(root):
            extra = text_of(n)
            lines.append("%s%s %r%s%s" % (
                "  " * len(p), role_of(n), name_of(n),
                " text=%r" % extra if extra else "",
                " [%s]" % ",".join(s for s in states_of(n) if s in ("sensitive", "showing", "checked", "selected", "focused"))))
        return {"text": "\n".join(lines)}
    if cmd == "screenshot":
        rc = subprocess.call(["import", "-window", "root", req["path"]])
        if rc != 0:
            raise RuntimeError("import failed with %d" % rc)
        return {}
    raise RuntimeError("unknown command %r" % cmd)


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            req = json.loads(line)
            answer = handle(req)
            answer["ok"] = True
        except Exception as e:  # every failure is an answer, never the end of the driver
            answer = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
