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
from gi.repository import Atspi

PID = int(sys.argv[1])
# How long one call to the program may take: well under the test's guard on a whole request.
CALL_TIMEOUT_MS = 60000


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


# Set by the test (the "keep_out_of_lists" request): searches keep out of lists, as a screen
# reader's do. GTK makes an object of a list's cell only as it is asked for, and a search that
# enters a list of tens of thousands of rows makes hundreds of thousands of them in the program:
# a minute under the sanitizers, during which the program answers nothing else. Its rows are read
# through the table requests instead.
KEEP_OUT_OF_LISTS = False

# Only these are asked for their states on the way: each question is a round trip to a program
# that may be busy.
LIST_ROLES = {"table", "tree table", "tree", "list", "list box"}


def is_list(node):
    """A node whose children the program makes as they are asked for (GTK's tree views)."""
    return role_of(node) in LIST_ROLES and "manages descendants" in states_of(node)


def walk(node, window=None, depth=0, path=(), into_lists=True):
    """Yields (node, top-level window name, path) for the subtree, depth first; a list's cells
    only `into_lists` (the list itself is yielded either way)."""
    role = role_of(node)
    if depth == 1 or (role in TOP_ROLES and window is None):
        window = name_of(node)
    yield node, window, path
    if depth > 60:
        return
    if not into_lists and depth > 0 and is_list(node):
        return
    for i, child in enumerate(children(node)):
        yield from walk(child, window, depth + 1, path + (i,), into_lists)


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
    if q.get("enabled") and not {"sensitive", "enabled"} & set(states_of(node)):
        return False
    return True


def role_codes(names):
    """The AT-SPI role numbers of these role names; None when one is unknown."""
    if not hasattr(role_codes, "table"):
        table = {}
        for code in range(int(Atspi.Role.LAST_DEFINED)):
            table.setdefault(Atspi.role_get_name(code), code)
        role_codes.table = table
    codes = [role_codes.table.get(name) for name in names]
    return None if None in codes else codes


def descendants(node, q):
    """The nodes under `node` (not itself) that may match the query, in the order of a depth
    first walk. The program picks them by role and screen state itself (the Collection
    interface): one request instead of one for each node of the tree, which a walk over the bus
    costs, and which a program kept busy on a loaded machine answers slowly."""
    role = q.get("role")
    roles = []
    if role == "window":
        roles = role_codes(sorted(TOP_ROLES))
    elif role:
        roles = role_codes([role])
    if KEEP_OUT_OF_LISTS:
        picked = {"role": role, "showing": q.get("showing")}
        return [n for n, w, p in walk(node, into_lists=False)
                if n != node and matches(n, None, picked)]
    states = pyatspi.StateSet()
    if q.get("showing"):
        states.add(pyatspi.STATE_SHOWING)
    try:
        if roles is None:
            raise NotImplementedError
        collection = node.queryCollection()
        rule = collection.createMatchRule(
            states, collection.MATCH_ALL if q.get("showing") else collection.MATCH_NONE,
            "", collection.MATCH_NONE,
            roles, collection.MATCH_ANY if roles else collection.MATCH_NONE,
            "", collection.MATCH_NONE, False)
        return list(collection.getMatches(rule, collection.SORT_ORDER_CANONICAL, 0, True))
    except NotImplementedError:
        picked = {"role": role, "showing": q.get("showing")}
        return [n for n, w, p in walk(node) if n != node and matches(n, None, picked)]
    except Exception:
        # A window that closes while it is searched has nothing left in it.
        return []


def find_all(q):
    """(node, top-level window name, path) of each match, in the order of a depth first walk."""
    root = app_root()
    if root is None:
        return []
    out = []
    for top in children(root):
        window = name_of(top)
        if q.get("window") and window != q["window"]:
            continue
        if matches(top, window, q):
            out.append((top, window, ()))
        # What the program picked by role and state needs only its name and window checked.
        named = dict(q, showing=False, role=None)
        out.extend((n, window, ()) for n in descendants(top, q) if matches(n, window, named))
    return out


def find_one(q):
    found = find_all(q)
    index = q.get("index", 0)
    if index < len(found):
        return found[index][0]
    return None


def chosen_count(node):
    """How many items a drop-down list shows chosen (its name can outlive its choice)."""
    try:
        return node.querySelection().nSelectedChildren
    except Exception:
        return -1


def describe(node, window=None, path=()):
    role = role_of(node)
    return {
        "role": role,
        "name": name_of(node),
        "window": window,
        "states": states_of(node),
        "text": text_of(node),
        "description": node.description or "",
        "chosen": chosen_count(node) if role == "combo box" else -1,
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


def text_width(node):
    """How wide the node's text is laid out on one line: from its first character's left edge to
    its last one's right edge, whatever the box draws of it. None for no text or several lines."""
    try:
        t = node.queryText()
        count = t.characterCount
        if count == 0 or "\n" in t.getText(0, count):
            return None
        first = t.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
        last = t.getCharacterExtents(count - 1, pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    return last[0] + last[2] - first[0]


def role_of_query_is_table(q):
    return q.get("role") in ("table", "tree table")


def cut_texts(q, visible):
    """'<text>: needs N pixels, has M' for each text on screen that its box is too narrow for."""
    picked = [n for n, w, p in find_all(q)]
    if q.get("index", 0) > 0 or role_of_query_is_table(q):
        picked = picked[q.get("index", 0):q.get("index", 0) + 1]
    nodes = []
    for node in picked:
        if role_of(node) in ("table", "tree table"):
            nodes.extend(descendants(node, {"role": "table cell", "showing": True}))
        else:
            nodes.append(node)
    cut = []
    for node in nodes:
        if "showing" not in states_of(node):
            continue
        need = text_width(node)
        if need is None:
            continue
        if visible:
            width = visible_box(node)[2]
        else:
            width = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width
        if need > width:
            cut.append("%s: needs %d pixels, has %d" % (text_of(node) or name_of(node), need, width))
    return cut


class ProgramClock:
    """The program's own time since the clock was made: the wall time less what the program's
    main thread spent waiting for a CPU. A wait for the program to do something is measured on
    it, so that it means the same on a loaded machine, where the program gets a share of a CPU,
    as on an idle one; a program that sleeps or hangs uses its time as the wall clock does."""

    def __init__(self):
        self.delay = None
        self.start = time.monotonic() - self.queued()

    def queued(self):
        # The second field: nanoseconds spent runnable on a run queue. A program that has ended
        # keeps its last value.
        try:
            with open("/proc/%d/schedstat" % PID) as f:
                self.delay = int(f.read().split()[1]) / 1e9
        except (OSError, ValueError, IndexError):
            pass
        return self.delay or 0.0

    def elapsed(self):
        return time.monotonic() - self.queued() - self.start


def wait_state(node, state, seconds):
    """True once the node has the state ("showing", "sensitive"), false if not within `seconds`
    of the program's time."""
    clock = ProgramClock()
    while state not in states_of(node):
        if clock.elapsed() >= seconds:
            return False
        time.sleep(0.05)
    return True


def wait_showing(node, seconds):
    """True once the node is on screen, false if it is not within `seconds`."""
    return wait_state(node, "showing", seconds)


def press_key(code):
    """A key by its X keysym, to whatever has the keyboard."""
    pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_SYM)


def click_middle(node, button, dx=0):
    """A pointer click ("b1c" left, "b3c" right, "b1d" double) in the middle of what the screen
    shows of the node: a tree cell wider than its scrolled pane is clicked inside the pane. With
    `dx`, that many pixels left (negative) or right of the box instead, at its middle height."""
    x, y, width, height = visible_box(node)
    if dx < 0:
        px = x + dx
    elif dx > 0:
        px = x + width + dx
    else:
        px = x + width // 2
    pyatspi.Registry.generateMouseEvent(px, y + height // 2, button)


def handle(req):
    cmd = req.get("cmd")
    q = req.get("query", {})
    if cmd == "ping":
        return {"found": app_root() is not None}
    if cmd == "keep_out_of_lists":
        global KEEP_OUT_OF_LISTS
        KEEP_OUT_OF_LISTS = bool(req.get("on", True))
        return {}
    if cmd == "find":
        return {"nodes": [describe(n, w, p) for n, w, p in find_all(q)]}
    if cmd == "wait":
        clock = ProgramClock()
        gone = req.get("gone", False)
        while True:
            found = find_all(q)
            if gone and not found:
                return {"nodes": []}
            if not gone and len(found) > q.get("index", 0):
                n, w, p = found[q.get("index", 0)]
                return {"nodes": [describe(n, w, p)]}
            if clock.elapsed() >= req.get("timeout", 10.0):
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
        # The tree holds the controls of pages not shown yet (a page a click is still turning
        # to); GTK cannot give the focus to one that has no window yet.
        if not wait_showing(node, 10.0):
            raise RuntimeError("the entry for %s is not on screen" % json.dumps(req.get("label", q)))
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
    if cmd == "cut_texts":
        return {"cut": cut_texts(q, req.get("visible", False))}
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
        scope = find_all({"role": "menu bar", "window": req.get("window")})
        if not scope:
            raise RuntimeError("no menu bar")
        node = scope[0][0]
        levels = []
        for i, text in enumerate(req["path"]):
            found = None
            for n in descendants(node, {}):
                if role_of(n) in menu_roles and matches(n, None, {"name": text}):
                    found = n
                    break
            if found is None:
                raise RuntimeError("no menu entry %r under %r" % (text, name_of(node)))
            node = found
            levels.append(node)
        # Each level opened with the pointer and the keyboard, as a user does: GTK's own
        # accessible actions on menus grab windows that are not there yet and fail checks of
        # their own. The menu bar's entry is clicked; the pointer rests on an entry with a
        # submenu, which opens it, and where it does not, Right opens the submenu of the entry
        # under the pointer. An entry counts as enabled as its open menu shows it (the program
        # rules its entries as the menu opens); a disabled one closes what was opened.
        def give_up(opened, message):
            for _ in range(opened):
                press_key(KEYSYMS["Escape"])
            raise RuntimeError(message)

        for i, level in enumerate(levels):
            if not wait_showing(level, 5.0):
                give_up(i, "the menu entry %r never showed" % req["path"][i])
            if not wait_state(level, "sensitive", 2.0):
                give_up(i, "the menu entry %r is disabled" % req["path"][i])
            if i == 0 or i == len(levels) - 1:
                click_middle(level, "b1c")
                continue
            click_middle(level, "abs")
            if not wait_showing(levels[i + 1], 2.0):
                press_key(KEYSYMS["Right"])
        return {}
    if cmd == "mouse":
        # A mouse click at the middle of the node, or of the entry after a label ("b1c" left,
        # "b2c" middle: a paste of the selection, "b3c" right: a context menu, "b1d" a double
        # click), or "abs": the pointer only moved there.
        node = entry_after_label(req["label"]) if "label" in req else find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(req.get("label", q)))
        click_middle(node, req.get("button", "b1c"), req.get("dx", 0))
        return {}
    if cmd == "drag":
        # The left button pressed at a point of the screen, the pointer moved in steps to the
        # middle of the node (or of the entry after a label) and released there: a drag as a
        # user's hand makes it.
        node = entry_after_label(req["label"]) if "label" in req else find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(req.get("label", q)))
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
        items = descendants(combo, {"role": "menu item"})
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
                    # A click of the pointer in the cell's middle, as a user's. A table on a
                    # page just switched to is laid out after the switch answered: until its
                    # cell is on screen, its box is where it was, and the click lands elsewhere.
                    if not wait_showing(cell, 10.0):
                        raise RuntimeError("the cell of the row %r is not on screen" % req["text"])
                    click_middle(cell, "b1c")
                else:
                    do_action(cell, req.get("action"))
                return {}
        raise RuntimeError("no row shows %r" % req["text"])
    if cmd == "box":
        # The node's box on the screen (a node found by a query, or the entry after a label).
        node = entry_after_label(req["label"]) if "label" in req else find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(req.get("label", q)))
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return {"x": box.x, "y": box.y, "width": box.width, "height": box.height}
    if cmd == "focus":
        # A node found by a query, or the entry after a label.
        node = entry_after_label(req["label"]) if "label" in req else find_one(q)
        if node is None:
            raise RuntimeError("nothing matches %s" % json.dumps(req.get("label", q)))
        if not wait_showing(node, 10.0):
            raise RuntimeError("%s is not on screen" % json.dumps(req.get("label", q)))
        node.queryComponent().grabFocus()
        # The program answers before the display server has given its window the keyboard: a
        # key pressed before that goes wherever the keyboard was.
        if not wait_state(node, "focused", 10.0):
            raise RuntimeError("%s did not take the focus" % json.dumps(req.get("label", q)))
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
            press_key(code)
        finally:
            if req.get("control"):
                pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_UNLOCKMODIFIERS)
        return {}
    if cmd == "dump":
        root = app_root()
        if root is None:
            return {"text": "(no application with pid %d)" % PID}
        lines = []
        for n, w, p in walk(root, into_lists=not KEEP_OUT_OF_LISTS):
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
    # A call that the program does not answer within 0.8 s (the library's default) fails, and
    # the failure reads as a node that is not there, a tree cut short or a node without states:
    # a wait would end early on a program that is only slow, as a sanitizer build on a loaded
    # machine is. Each request is bounded by its own time-out here and by the test's guard.
    pyatspi.setTimeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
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
