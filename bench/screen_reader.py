#!/usr/bin/python3
"""Reads a program's largest list as a screen reader does, for the real-server benchmark.

usage: screen_reader.py READY CELLS

Listens to the events a screen reader listens to, waits until the program (the only other one
on this accessibility bus) shows a list of at least CELLS cells, reads that many of its cells,
as a user reading down the list makes the program create an object for each, then creates the
file READY and goes on listening until it is ended.
"""
import os
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

READY = sys.argv[1]
CELLS = int(sys.argv[2])
TABLE_ROLES = ("table", "tree table")


def largest_table(node, depth=0):
    """The node with a table role and the most children below `node`, and that count."""
    try:
        role = node.get_role_name()
        count = node.get_child_count()
    except GLib.Error:
        return None, 0
    if role in TABLE_ROLES:
        return node, count
    best, most = None, 0
    if depth < 30:
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except GLib.Error:
                continue
            if child is not None:
                found, n = largest_table(child, depth + 1)
                if n > most:
                    best, most = found, n
    return best, most


def try_reading():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() == os.getpid():
            continue
        table, count = largest_table(app)
        if table is not None and count >= CELLS:
            for cell in range(CELLS):
                table.get_child_at_index(cell)
            with open(READY, "w") as ready:
                ready.write("%d of %d cells read\n" % (CELLS, count))
            return False
    return True


def poll():
    try:
        return try_reading()
    except GLib.Error as error:
        print("screen_reader.py: %s" % error, file=sys.stderr, flush=True)
        return True


pyatspi.Registry.registerEventListener(
    lambda event: None, "object:children-changed", "object:state-changed",
    "object:property-change", "object:active-descendant-changed", "object:selection-changed",
    "object:visible-data-changed", "object:text-changed", "focus:", "window:activate")
GLib.timeout_add(1000, poll)
pyatspi.Registry.start()
