"""Drives the running program as a person would and reads it back.

Keys and pointer go through XTest (xdotool), so they carry the X server's own timestamps; what
the window shows is read through the accessibility bus (AT-SPI), in screen coordinates.
Every wait is a condition polled with a time limit.
"""

import os
import re
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


class Failure(AssertionError):
    """A scenario's check that did not hold; the runner adds a screenshot."""


# ---------------------------------------------------------------------------------------------
# Waiting


def wait_for(what, condition, timeout=20.0, interval=0.05):
    """Polls condition until it returns something true and returns that; fails naming what."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        pump()
        try:
            value = condition()
            if value:
                return value
        except GLib.Error as error:  # an object that went away while being read
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error.message})" if last_error else ""
            raise Failure(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(interval)


def pump():
    """Lets the accessibility library take the events it has been sent (its cache follows them)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


# ---------------------------------------------------------------------------------------------
# Reading the window through AT-SPI


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def right(self):
        return self.x + self.width

    @property
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def intersects(self, other):
        return (self.x < other.right and other.x < self.right and self.y < other.bottom
                and other.y < self.bottom)

    def contains(self, other):
        return (self.x <= other.x and self.y <= other.y and other.right <= self.right
                and other.bottom <= self.bottom)

    def __repr__(self):
        return f"({self.x}, {self.y}, {self.width} x {self.height})"


def rect(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return Rect(extents.x, extents.y, extents.width, extents.height)


def role(node):
    return node.get_role_name()


def name(node):
    return node.get_name() or ""


def children(node):
    count = node.get_child_count()
    result = []
    for index in range(count):
        child = node.get_child_at_index(index)
        if child is not None:
            result.append(child)
    return result


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def text(node):
    """The text of an editable or label, else its name."""
    try:
        if node.get_text_iface() is not None:
            return node.get_text(0, node.get_character_count())
    except GLib.Error:
        pass
    return name(node)


def walk(node, prune=None):
    """Depth first over the tree; prune(node) true skips a node's children. A node that went
    away while the tree was read (the bus's cache can still list it) has no children."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        try:
            if prune and prune(current):
                continue
            stack.extend(reversed(children(current)))
        except GLib.Error:
            continue


def application(program_name="Tolvan Oplo", timeout=60.0):
    def find():
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if name(app) == program_name:
                return app
        return None

    return wait_for("the program on the accessibility bus", find, timeout=timeout)


def windows(app):
    return [w for w in children(app) if role(w) in ("frame", "dialog", "window")]


def matches(node, role_name=None, name_is=None, name_re=None):
    if role_name is not None and role(node) != role_name:
        return False
    if name_is is not None and name(node) != name_is:
        return False
    if name_re is not None and not re.search(name_re, name(node)):
        return False
    return True


def on_screen(node, area):
    box = rect(node)
    return box.width > 0 and box.height > 0 and box.intersects(area)


def find_all(root, role_name=None, name_is=None, name_re=None, only_showing=True, limit=None):
    """Every node under root that matches, in the order of the tree.

    With only_showing, hidden subtrees and those wholly off the screen are skipped: a long page
    has thousands of nodes below its fold, each a round trip on the bus.
    """
    area = Rect(0, 0, *screen_size())
    prune = (lambda n: not showing(n) or not on_screen(n, area)) if only_showing else None
    found = []
    for node in walk(root, prune):
        try:
            if only_showing and (not showing(node) or not on_screen(node, area)):
                continue
            if not matches(node, role_name, name_is, name_re):
                continue
        except GLib.Error:  # gone since its parent listed it
            continue
        found.append(node)
        if limit and len(found) >= limit:
            break
    return found


def find_saying(root, message, only_showing=True):
    """The first label or text whose name or text is message (a status view keeps its message
    as text, a label as its name)."""
    area = Rect(0, 0, *screen_size())
    prune = (lambda n: not showing(n) or not on_screen(n, area)) if only_showing else None
    for node in walk(root, prune):
        if role(node) not in ("label", "text", "paragraph", "static"):
            continue
        if only_showing and (not showing(node) or not on_screen(node, area)):
            continue
        if name(node).strip() == message or text(node).strip() == message:
            return node
    return None


def find(root, role_name=None, name_is=None, name_re=None, only_showing=True):
    found = find_all(root, role_name, name_is, name_re, only_showing, limit=1)
    return found[0] if found else None


def wait_find(root_of, what, role_name=None, name_is=None, name_re=None, timeout=20.0):
    """Waits for a showing node; root_of is a node or a function giving one (windows come and go)."""
    def look():
        root = root_of() if callable(root_of) else root_of
        node = find(root, role_name, name_is, name_re) if root is not None else None
        return node if node is not None and rect(node).width > 0 else None

    return wait_for(what, look, timeout=timeout)


def focus_node(app):
    area = Rect(0, 0, *screen_size())
    for window in windows(app):
        for node in walk(window, lambda n: not showing(n) or not on_screen(n, area)):
            if focused(node):
                return node
    return None


def do_action(node, action_name):
    """Invokes a named accessibility action (the focus stays where it is)."""
    count = node.get_n_actions()
    names = [node.get_action_name(i) for i in range(count)]
    if action_name not in names:
        raise Failure(f"'{name(node)}' has no action {action_name!r} (has {names})")
    node.do_action(names.index(action_name))


# ---------------------------------------------------------------------------------------------
# Keys and pointer through XTest


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def move_pointer(x, y):
    # `mousemove --sync` waits for the pointer to move, for ever if it is there already.
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                         capture_output=True, text=True).stdout
    where = dict(line.split("=", 1) for line in out.split())
    if (int(where["X"]), int(where["Y"])) != (x, y):
        xdotool("mousemove", "--sync", x, y)


def click(node_or_point):
    x, y = rect(node_or_point).center if not isinstance(node_or_point, tuple) else node_or_point
    move_pointer(x, y)
    xdotool("click", "1")


def key(*names):
    xdotool("key", "--clearmodifiers", *names)


def type_text(value, delay_ms=12):
    """Types like a keyboard: one key event each delay_ms, each with the X server's own time."""
    xdotool("type", "--delay", delay_ms, value)


KEYSYMS = {"-": "minus", " ": "space", ".": "period", "/": "slash", "_": "underscore"}


def scan(code, gaps_ms=None):
    """A scanner's code and its Return as one stream of keys from one process, as a scanner
    sends them: gaps_ms[i] after the i-th key (10 ms each unless given). Two xdotool calls
    would leave the Return to a second process that can reach the X server hundreds of
    milliseconds late, which the program rightly takes for a person."""
    keys = [KEYSYMS.get(character, character) for character in code] + ["Return"]
    gaps = list(gaps_ms) if gaps_ms is not None else [10] * len(code)
    steps = []
    for index, keysym in enumerate(keys):
        steps += ["key", keysym]
        if index < len(gaps):
            steps += ["sleep", f"{gaps[index] / 1000:.3f}"]
    xdotool(*steps)


def scroll(node_or_point, clicks):
    """Wheel clicks over a point: positive down, negative up."""
    x, y = rect(node_or_point).center if not isinstance(node_or_point, tuple) else node_or_point
    move_pointer(x, y)
    button = "5" if clicks > 0 else "4"
    xdotool("click", "--repeat", abs(clicks), "--delay", 30, button)


_screen = None


def screen_size():
    global _screen
    if _screen is None:
        out = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, capture_output=True,
                             text=True).stdout.split()
        _screen = (int(out[0]), int(out[1]))
    return _screen


def gray(box):
    """The screen's pixels in box as (width, height, rows of 0-255 grey values)."""
    out = subprocess.run(
        ["import", "-window", "root", "-crop", f"{box.width}x{box.height}+{box.x}+{box.y}",
         "+repage", "-colorspace", "gray", "-depth", "8", "pgm:-"],
        check=True, capture_output=True).stdout
    # P5 <width> <height> <max> then the bytes, a row after another
    fields = out.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = out[len(out) - width * height:]
    return width, height, [pixels[row * width:(row + 1) * width] for row in range(height)]


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path if os.path.exists(path) else None
