"""The scenarios. Each takes a signed-in Session and raises Failure when the program does not
do what a person at the screen needs; the docstring's first line is its summary in --list."""

import os
import random
import re
import subprocess
import tempfile
import time

import drive
from drive import Failure, Rect, rect, wait_find, wait_for

SCENARIOS = {}  # name -> (function, screen size, stand-in delay in seconds)


def scenario(name, size="980x660", delay=0.2):
    def register(function):
        SCENARIOS[name] = (function, size, delay)
        return function
    return register


def at_both_sizes(name, summary):
    """Registers the scenario as `name` at 1250 x 820 and as `name_980` at 980 x 660."""
    def register(function):
        for suffix, size in (("", "1250x820"), ("_980", "980x660")):
            def run(session, function=function):
                function(session)
            run.__doc__ = summary + (" At 980 x 660." if suffix else "")
            scenario(name + suffix, size=size)(run)
        return function
    return register


PER_DIEM = "oplo/workflows/per-diem"


def open_long_sheet(session):
    session.open_tool("per diem", "list", "Per diem sheets")
    sheet = wait_find(session.window, "the sheet \"Long sheet 400\" in the list", "list item",
                      name_re=r"^Long sheet 400,")
    drive.click(sheet)
    return wait_find(session.window, "the first line of \"Long sheet 400\"", "label", "Person 1",
                     timeout=90)


def editor_scroll_bar(session):
    """The page's scroll bar: the rightmost on screen."""
    bars = drive.find_all(session.window(), "scroll bar")
    if not bars:
        raise Failure("the page has no scroll bar")
    return max(bars, key=lambda bar: rect(bar).x)


def scroll_to_find(session, what, role_name, name_is):
    """Pages down (the scroll bar's value, a page at a time) until a node shows on screen."""
    bar = editor_scroll_bar(session)
    page = max(100, rect(bar).height - 100)
    value = bar.get_current_value()
    while True:
        node = drive.find(session.window(), role_name, name_is)
        if node is not None:
            return node
        if value >= bar.get_maximum_value():
            raise Failure(f"{what} is nowhere on the page")
        value = min(value + page, bar.get_maximum_value())
        bar.set_current_value(value)
        drive.wait_for("the page to scroll", lambda: bar.get_current_value() == value)


def line_field(session, person, field):
    """The named field of a person's line, found among the nodes on screen."""
    label = wait_find(session.window, f"{person}'s line on screen", "label", person)
    line = label.get_parent().get_parent()
    node = drive.find(line, "text", field)
    if node is None:
        raise Failure(f"{person}'s line has no {field} field")
    return node


def bring_line_to(session, person_number, label_y):
    """Scrolls the sheet (its scroll bar's value, as a scroll by pointer sets it) so the person's
    line has its name at about label_y on screen."""
    first = rect(wait_find(session.window, "Person 1", "label", "Person 1"))
    second = rect(wait_find(session.window, "Person 2", "label", "Person 2"))
    pitch = second.y - first.y
    bar = editor_scroll_bar(session)
    target = first.y + (person_number - 1) * pitch - label_y + int(bar.get_current_value())
    bar.set_current_value(float(target))
    person = f"Person {person_number}"
    wait_find(session.window, f"{person} brought into view", "label", person)
    return bar, pitch


def per_diem_hold(session, keys=((0.9, "8"), (2.2, "9")), change=None):
    """The held save of "Long sheet 400" that drops its first 30 lines (or makes `change`), with
    Person 200's Days field typed in last: keys are typed into it during the hold, each at its
    time; with none, the field was typed in just before the save."""
    change = change or {"removeFirstLines": 30}
    open_long_sheet(session)
    # Found while the top of the sheet is in view; pressed later through its action, from out
    # of sight, so the focus stays in the field.
    save = wait_find(session.window, "the \"Save Sheet\" button", "push button", "Save Sheet")
    screen_width, screen_height = drive.screen_size()
    bar, pitch = bring_line_to(session, 200, screen_height // 2 - 40)
    length_before = bar.get_maximum_value()
    days = line_field(session, "Person 200", "Days")
    drive.click(days)
    wait_for("the Days field to take the focus", lambda: drive.focused(days))
    drive.key("ctrl+a")
    expected = "".join(character for _, character in keys)
    if not keys:
        expected = "6"
        drive.type_text(expected)
        wait_for("the typed days in the field", lambda: drive.text(days) == expected)
    before = rect(days)

    session.standin.control("hold", dict({"path": PER_DIEM, "action": "save", "seconds": 4.5},
                                         **change))
    sent_before = len(session.standin.requests("POST", PER_DIEM))
    answered_before = session.standin.answered("POST", PER_DIEM)
    drive.do_action(save, "Press")
    wait_for("the save to reach the stand-in",
             lambda: len(session.standin.requests("POST", PER_DIEM)) > sent_before)
    held_at = time.monotonic()

    # The person types while the answer is held; the field is read all along.
    samples = []

    def sample():
        try:
            samples.append((time.monotonic() - held_at, rect(days).y))
        except Exception:  # noqa: BLE001 - a line made again is found anew below
            samples.append((time.monotonic() - held_at, None))

    for at, character in keys:
        while time.monotonic() < held_at + at:
            sample()
            time.sleep(0.05)
        drive.type_text(character)
    while time.monotonic() < held_at + 2.3:
        sample()
        time.sleep(0.05)
    wait_for("the held save to be answered",
             lambda: session.standin.answered("POST", PER_DIEM) > answered_before, timeout=30)
    answered = time.monotonic()
    # The page settles after the answer; read it for a while, as a person would look at it.
    while time.monotonic() < answered + 2.0:
        sample()
        time.sleep(0.05)

    # The answer's lines must have reached the page, or nothing was tried.
    grows = change.get("addFirstLines", 0) - change.get("removeFirstLines", 0)
    wait_for(f"the sheet to be {abs(grows)} lines {'longer' if grows > 0 else 'shorter'}",
             lambda: abs(bar.get_maximum_value() - length_before - grows * pitch) < pitch / 2,
             timeout=10)
    moved = [(round(t, 2), y - before.y) for t, y in samples if y is not None and
             abs(y - before.y) > 4]
    after = rect(days)
    if moved or abs(after.y - before.y) > 4:
        first = moved[0] if moved else (None, after.y - before.y)
        raise Failure(
            f"Person 200's Days field left its place while a save was held and its answer "
            f"made {change} above it: y {before.y} -> {after.y} ({after.y - before.y:+d} px; "
            f"first moved {first[1]:+d} px at +{first[0]} s of the hold)")
    if not drive.focused(days):
        raise Failure("Person 200's Days field lost the focus across the held save")
    typed = drive.text(days)
    if typed != expected:
        raise Failure(f"Person 200's Days field reads {typed!r} after the save, not the "
                      f"{expected!r} typed {'during' if keys else 'before'} it")


@scenario("perdiem_hold_980", size="980x660")
def perdiem_hold_small(session):
    """Per diem: the line typed in keeps its place across a held save that drops 30 lines."""
    per_diem_hold(session)


@scenario("perdiem_hold_1250", size="1250x820")
def perdiem_hold_large(session):
    """Per diem at 1250 x 820: the same held save, the same place."""
    per_diem_hold(session)


@scenario("perdiem_hold_no_key_980", size="980x660")
def perdiem_hold_no_key(session):
    """Per diem: the line typed in last keeps its place when nothing is typed during the hold."""
    per_diem_hold(session, keys=())


def people_in_view(session):
    """The sheet's name labels on screen: person number -> label."""
    found = {}
    for label in drive.find_all(session.window(), "label", name_re=r"^Person \d+$"):
        found[int(drive.name(label).split()[1])] = label
    return found


def scroll_line_to(session, bar, pitch, number, label_y):
    """Scrolls the sheet (its scroll bar's value, as the wheel sets it) until Person number's
    name stands at about label_y; lines added or removed on the way are found by looking."""
    person = f"Person {number}"
    for _ in range(8):
        shown = people_in_view(session)
        if number in shown:
            offset = rect(shown[number]).y - label_y
        else:
            # Estimated from the nearest original line in view; the next look corrects it.
            known = [n for n in shown if n <= 400]
            if not known:
                raise Failure(f"no line of the sheet is on screen while looking for {person}")
            nearest = min(known, key=lambda n: abs(n - number))
            offset = rect(shown[nearest]).y + (number - nearest) * pitch - label_y
        if abs(offset) <= 2:
            return shown[number]
        value = min(max(bar.get_current_value() + offset, 0), bar.get_maximum_value())
        bar.set_current_value(value)
        wait_for(f"the sheet to scroll towards {person}",
                 lambda: abs(bar.get_current_value() - value) < 1)
    raise Failure(f"{person} could not be brought to y {label_y}")


def held_save_keeps_view(session, save, bar, pitch, typed, shown, change):
    """Types into Person `typed`'s Days field, scrolls to Person `shown`, and holds a save whose
    answer makes `change` to the sheet; returns what moved in view, or None."""
    screen_height = drive.screen_size()[1]
    scroll_line_to(session, bar, pitch, typed, screen_height // 2 - 40)
    days = line_field(session, f"Person {typed}", "Days")
    drive.click(days)
    wait_for("the Days field to take the focus", lambda: drive.focused(days))
    drive.key("ctrl+a")
    drive.type_text("5")
    wait_for("the typed days in the field", lambda: drive.text(days) == "5")
    label = scroll_line_to(session, bar, pitch, shown, screen_height // 2 - 40)
    before = rect(label).y
    length_before = bar.get_maximum_value()

    session.standin.control("hold", dict({"path": PER_DIEM, "action": "save", "seconds": 3},
                                         **change))
    sent_before = len(session.standin.requests("POST", PER_DIEM))
    answered_before = session.standin.answered("POST", PER_DIEM)
    drive.do_action(save, "Press")
    wait_for("the save to reach the stand-in",
             lambda: len(session.standin.requests("POST", PER_DIEM)) > sent_before)
    wait_for("the held save to be answered",
             lambda: session.standin.answered("POST", PER_DIEM) > answered_before, timeout=30)
    grows = change.get("addFirstLines", 0) - change.get("removeFirstLines", 0)
    wait_for("the sheet's length to follow the answer", lambda: abs(
        bar.get_maximum_value() - length_before - grows * pitch) < 5 * pitch, timeout=10)
    answered = time.monotonic()
    while time.monotonic() < answered + 1.5:
        in_view = people_in_view(session)
        if shown in in_view:
            moved, how = rect(in_view[shown]).y - before, ""
        else:
            # Out of sight: where it went, from the nearest line in view on its side of the
            # lines the answer changed (none of them lies between the two).
            side = [n for n in in_view if n <= 400 and (n < change["at"]) == (shown < change["at"])]
            if not side:
                return (f"with Person {typed} typed in and out of sight, Person {shown}'s line "
                        f"and its neighbours left the view when the answer {change} came")
            near = min(side, key=lambda n: abs(n - shown))
            moved = rect(in_view[near]).y + (shown - near) * pitch - before
            how = f" (out of sight; by Person {near} in view)"
        if abs(moved) > 4:
            return (f"with Person {typed} typed in and out of sight, Person {shown}'s line moved "
                    f"{moved:+d} px from y {before}{how} when the answer {change} came")
        time.sleep(0.1)
    return None


@scenario("perdiem_scrolled_away_980", size="980x660")
def perdiem_scrolled_away(session):
    """Per diem: lines in view keep their place when the line typed in is scrolled away.

    A held save's answer removes 30 lines above the view (below the line typed in), then, with
    the view above that line, adds 30 below the view."""
    open_long_sheet(session)
    save = wait_find(session.window, "the \"Save Sheet\" button", "push button", "Save Sheet")
    first = rect(wait_find(session.window, "Person 1", "label", "Person 1"))
    second = rect(wait_find(session.window, "Person 2", "label", "Person 2"))
    pitch = second.y - first.y
    bar = editor_scroll_bar(session)
    # Removed: lines 251-280, between the line typed in and the view. Added: 30 lines after
    # line 150, between the view and the line typed in.
    faults = [fault for fault in (
        held_save_keeps_view(session, save, bar, pitch, 200, 330,
                             {"removeFirstLines": 30, "at": 250}),
        held_save_keeps_view(session, save, bar, pitch, 200, 100,
                             {"addFirstLines": 30, "at": 150}),
    ) if fault]
    if faults:
        raise Failure("; ".join(faults))


def overlapping(node, others):
    """The others whose rectangles cross node's (containers of node aside)."""
    box = rect(node)
    found = []
    for other in others:
        if other == node:
            continue
        other_box = rect(other)
        if other_box.width <= 0 or other_box.height <= 0 or other_box.contains(box):
            continue
        if box.intersects(other_box):
            found.append((drive.role(other), drive.name(other)[:40], other_box))
    return found


CONTROLS = ("text", "label", "push button", "combo box", "check box", "spin button", "list",
            "list item", "panel")


@scenario("perdiem_refusal_in_sight")
def perdiem_refusal_in_sight(session):
    """Per diem: a refused save's one-line error is in sight, under no other control."""
    session.open_tool("per diem", "list", "Per diem sheets")
    drive.click(wait_find(session.window, "the sheet \"Autumn Tour per diem\"", "list item",
                          name_re=r"^Autumn Tour per diem,"))
    name = wait_find(session.window, "the sheet's Name field", "text", "Name")
    wait_for("the sheet's name in its field", lambda: drive.text(name) == "Autumn Tour per diem")
    drive.click(name)
    drive.key("ctrl+a")
    drive.key("BackSpace")
    wait_for("the Name field to be empty", lambda: drive.text(name) == "")
    drive.click(wait_find(session.window, "\"Save Sheet\"", "push button", "Save Sheet"))
    wait_for("the stand-in to refuse the save",
             lambda: any(line.startswith("422 POST /" + PER_DIEM)
                         for line in session.standin.lines()))
    message = "Give the sheet a name."
    try:
        error = wait_for(f"the error {message!r} on screen", lambda: (
            lambda n: n if n is not None and rect(n).height > 0 else None)(
                drive.find_saying(session.window(), message)), timeout=10)
    except Failure:
        hidden = drive.find_saying(session.window(), message, only_showing=False)
        where = (f" (the page holds it at {rect(hidden)}, showing: {drive.showing(hidden)})"
                 if hidden else " (the page does not hold it)")
        raise Failure(f"the refusal {message!r} is not on screen after the refused save{where}")
    screen = Rect(0, 0, *drive.screen_size())
    if not screen.contains(rect(error)):
        raise Failure(f"the refusal {message!r} is off the screen at {rect(error)}")
    covered = overlapping(error, [n for n in drive.find_all(session.window())
                                  if drive.role(n) in CONTROLS])
    if covered:
        raise Failure(f"the refusal {message!r} at {rect(error)} lies under {covered}")


def settled(node, what):
    """node's rectangle once it has stood still for 0.2 s."""
    seen = [None]

    def still():
        now = rect(node)
        before, seen[0] = seen[0], now
        return now if before is not None and repr(before) == repr(now) else None

    return wait_for(f"{what} to stand still", still, interval=0.2)


@at_both_sizes("manifest_long_case_name", "Tour manifest: a case with a 160-character name "
               "keeps its row; rows never overlap.")
def manifest_long_case_name(session):
    session.open_tool("tours", "list item", "Autumn Tour")
    drive.click(wait_find(session.window, "the tour \"Autumn Tour\"", "list item", "Autumn Tour"))
    drive.click(wait_find(session.window, "the tour's Gear page", "push button", "Gear"))
    manifest = wait_find(session.window, "the tour manifest", "list", "Tour manifest")
    # The manifest ends the page: the page scrolled to its end shows the list's box whole.
    bars = drive.find_all(session.window(), "scroll bar")
    page = max(bars, key=lambda bar: rect(bar).x) if bars else None
    if page is not None and page.get_maximum_value() > page.get_current_value():
        page.set_current_value(page.get_maximum_value())
        wait_for("the page to scroll to its end",
                 lambda: page.get_current_value() == page.get_maximum_value())
    box = settled(manifest, "the manifest")

    def in_view(node):
        return box.contains(rect(node))

    def long_case():
        return next((n for n in drive.find_all(manifest, "list item", only_showing=False)
                     if re.search(r"^Front of house console.* case$", drive.name(n))), None)

    wait_for("the case with the 160-character name in the manifest", long_case)
    # A small window gives the list a box of its own that scrolls: wheeled there as a person
    # does until the case is in view.
    for _ in range(40):
        if in_view(long_case()):
            break
        drive.scroll(manifest, 1 if rect(long_case()).y > box.y else -1)
        time.sleep(0.1)
    else:
        raise Failure(f"the case with the 160-character name never came into the manifest's "
                      f"view {box}: it stays at {rect(long_case())}")
    rows = sorted((n for n in drive.find_all(manifest, "list item")
                   if rect(n).intersects(box)), key=lambda n: rect(n).y)
    if len(rows) < 2:
        raise Failure(f"the manifest shows {len(rows)} row(s) in its box {box}; two were sent")
    for upper, lower in zip(rows, rows[1:]):
        if rect(upper).bottom > rect(lower).y:
            raise Failure(
                f"manifest rows overlap: {drive.name(upper)[:30]!r} at {rect(upper)} reaches "
                f"{rect(upper).bottom - rect(lower).y} px into {drive.name(lower)[:30]!r} at "
                f"{rect(lower)}")


LONG_EVENTS = (
    "Harbour Hall Bergen load-in, rehearsal and sold-out evening show with support act and "
    "late curfew at the Harbour Hall",
    "\u05D4\u05D5\u05E4\u05E2\u05EA \u05E2\u05E8\u05D1 \u05D1\u05D0\u05D5\u05DC\u05DD "
    "\u05D4\u05E0\u05DE\u05DC \u05D1\u05D7\u05D9\u05E4\u05D4 \u05E2\u05DD "
    "\u05D7\u05D6\u05E8\u05D4 \u05DB\u05DC\u05DC\u05D9\u05EA \u05D5\u05D4\u05E7\u05DE\u05D4 "
    "\u05DE\u05D5\u05E7\u05D3\u05DE\u05EA \u05E9\u05DC \u05D4\u05D1\u05DE\u05D4 "
    "\u05D4\u05D2\u05D3\u05D5\u05DC\u05D4 \u05D1\u05E0\u05DE\u05DC \u05D4\u05D9\u05E9\u05DF "
    "\u05D5\u05D4\u05D0\u05D5\u05DC\u05DD \u05D4\u05D2\u05D3\u05D5\u05DC",
)


CUT_MARK = re.compile(r"(?<![.#])\.{1,3} {1,5}\.{1,3} {1,5}\.{1,3}(?![.#])")


def painted_cut(box):
    """How the text painted in box (a list row's visible part) is cut, or None when it is drawn
    whole: ink running into the box's edge is cut through its letters; three dots on the
    baseline, with nothing above them, are a cut mark (a list may cut in the middle). The
    accessible name stays whole either way."""
    width, height, rows = drive.gray(box)
    counts = {}
    for row in rows:
        for value in row:
            counts[value] = counts.get(value, 0) + 1
    background = max(counts, key=counts.get)
    columns = [[y for y in range(height) if abs(rows[y][x] - background) > 60]
               for x in range(width)]
    inked = [x for x in range(width) if columns[x]]
    if not inked:
        return "nothing painted"
    if inked[0] <= 0 or inked[-1] >= width - 1:
        return f"its ink runs into the row's visible edge (x {inked[0]}-{inked[-1]} of {width} px)"
    # The baseline: where most columns' ink ends. A column is a dot when its ink lies wholly
    # in the two rows over it (a comma reaches under it, a letter over it).
    bottoms = {}
    for column in columns:
        if column:
            bottoms[column[-1]] = bottoms.get(column[-1], 0) + 1
    baseline = max(bottoms, key=bottoms.get)
    line = "".join(" " if not column else "." if column[0] >= baseline - 2
                   and column[-1] <= baseline else "#" for column in columns)
    mark = CUT_MARK.search(line)
    if mark:
        return f"a cut mark at x {box.x + mark.start()}"
    return None


@at_both_sizes("message_event_picker",
               "Crew message draft: the open Event list paints long event names whole.")
def message_event_picker(session):
    session.open_tool("crew messages", "label", "Write to your crew")
    # As a person waits for the page to stop loading: its busy sign is an item of the column
    # and moves the fields under it while it shows.
    wait_for("the draft to load", lambda: session.standin.answered(
        "POST", "oplo/workflows/crew-message") >= 1)
    wait_for("the busy sign to go", lambda: drive.find(session.window(), name_is="Busy") is None)
    picker = wait_find(session.window, "the draft's Event picker", "combo box", "No event")
    drive.click(picker)
    popup = wait_for("the Event list to open", lambda: next(
        (n for n in drive.children(picker) if drive.role(n) == "list" and drive.showing(n)
         and rect(n).width > 0), None))
    screen = Rect(0, 0, *drive.screen_size())
    shown = rect(popup)
    if not screen.contains(shown):
        raise Failure(f"the open Event list {shown} lies off the {screen.width} px screen")
    # The rows' room: inside the list's frame, left of its scroll bar.
    room = Rect(shown.x + 2, shown.y + 2, shown.width - 4, shown.height - 4)
    bars = [rect(n) for n in drive.children(popup)
            if drive.role(n) == "scroll bar" and drive.showing(n) and rect(n).width > 0]
    for bar in bars:
        if bar.x > room.x + room.width // 2:
            room.width = min(room.width, bar.x - room.x)
    for event in LONG_EVENTS:
        def item():
            return next((n for n in drive.children(popup) if drive.role(n) == "list item"
                         and drive.name(n)[:20] == event[:20]), None)

        if item() is None:
            raise Failure(f"the Event list has no {event[:30]!r}…")
        # Brought into the list's view as a person does, by keys.
        for _ in range(60):
            box = rect(item())
            if room.y <= box.y and box.bottom <= room.bottom + 1:
                break
            drive.key("Down" if box.y > room.y else "Up")
        row = Rect(room.x, box.y + 1, room.width, box.height - 2)
        if not shown.x <= box.x < shown.right:
            raise Failure(f"{event[:24]!r}… lies at {box}, outside the open list {shown}")
        cut = painted_cut(row)
        if cut:
            raise Failure(f"the open Event list paints {event[:24]!r}… cut: {cut}; the list is "
                          f"{shown.width} px wide on a {screen.width} px screen")
    drive.key("Escape")


NOTE = "Note (optional)"


@scenario("gear_note_scanner_and_person")
def gear_note_scanner_and_person(session):
    """Gear Note field: a scanner's code is recorded once; a person's word stays typed."""
    session.open_tool("gear & load", "text", NOTE)
    wait_find(session.window, "the manifest's cases", "table cell", "A2")
    note = wait_find(session.window, "the Note field", "text", NOTE)
    drive.click(note)
    wait_for("the Note field to take the focus", lambda: drive.focused(note))
    drive.scan("CS-1042")

    def moves():
        found = []
        for body in session.standin.requests("POST", "gear/moves"):
            for move in (body or {}).get("moves", []):
                found.append(move)
        return found

    wait_for("the scanned case to be sent as a move",
             lambda: any(m.get("item_pack_id") == 2 for m in moves()), timeout=20)
    wait_for("the move to be answered", lambda: session.standin.answered("POST", "gear/moves")
             >= len(session.standin.requests("POST", "gear/moves")))
    drive.click(note)
    wait_for("the Note field to take the focus again", lambda: drive.focused(note))
    drive.key("ctrl+a")
    drive.key("BackSpace")
    drive.type_text("fragile", delay_ms=60)
    drive.key("Tab")
    try:
        wait_for("the person's word in the Note field", lambda: drive.text(note) == "fragile",
                 timeout=5)
    except Failure:
        refusal = "No case or item on this event\u2019s manifest matches that code."
        said = drive.find_saying(session.window(), refusal)
        raise Failure(f"the Note field reads {drive.text(note)!r} after a person typed "
                      f"\"fragile\" and Tab at 60 ms a key"
                      + (f"; the screen says {refusal!r}: the word was taken for a scan"
                         if said else ""))
    wait_for("the focus to leave the Note field on Tab", lambda: not drive.focused(note),
             timeout=10)
    sent = [m for m in moves() if m.get("item_pack_id") == 2]
    if len(sent) != 1:
        raise Failure(f"the scanned case was sent {len(sent)} times")
    extra = [m for m in moves() if m.get("item_pack_id") != 2]
    if extra:
        raise Failure(f"moves nobody scanned were sent: {extra}")


DAY_SHEET = "oplo/workflows/day-sheet"
CALLS = (("06:30", "Stage build"), ("07:00", "Rig lights"), ("07:45", "Sound check"))


def type_calls(time_field, calls):
    """Types each call as a person does, at 70 ms a key, on without pausing: the next call's
    time goes where the focus is after Return."""
    drive.click(time_field)
    wait_for("the Time field to take the focus", lambda: drive.focused(time_field))
    for at, what in calls:
        drive.type_text(at, delay_ms=70)
        drive.key("Tab")
        drive.type_text(what, delay_ms=70)
        drive.key("Return")


@scenario("daysheet_calls_with_slow_server")
def daysheet_calls_with_slow_server(session):
    """Day sheet: three calls typed by keys, each with Return, reach a 1.5 s server in order."""
    session.open_tool("daily schedule", "check box", "Edit day sheet")
    drive.click(wait_find(session.window, "\"Edit day sheet\"", "check box", "Edit day sheet"))
    wait_find(session.window, "the day sheet's Save Notes", "push button", "Save Notes")
    time_field = scroll_to_find(session, "the add-call Time field", "text", "Time")
    session.standin.control("delay", {"seconds": 1.5})
    type_calls(time_field, CALLS)

    def added():
        return [body.get("args", [])[1:] for body in session.standin.requests("POST", DAY_SHEET)
                if body and body.get("action") == "addLine"]

    expected = [[what, at] for at, what in CALLS]
    try:
        wait_for("three calls sent", lambda: len(added()) >= 3, timeout=15)
    except Failure:
        pass
    wait_for("every call answered", lambda: session.standin.answered("POST", DAY_SHEET)
             >= len(session.standin.requests("POST", DAY_SHEET)), timeout=30)
    if added() != expected:
        raise Failure(f"the stand-in got the calls {added()} (call, time), not {expected}")


@scenario("attach_sheet_fits_980", size="980x660")
def attach_sheet_fits(session):
    """"Add existing…" with a long event name fits the screen; nothing in it covers the list.

    Its title, search field, list and buttons lie side by side, none over another."""
    session.open_tool("events", "list item", landmark_re=r"^Harbour Hall Bergen")
    drive.click(wait_find(session.window, "the event with the long name", "list item",
                          name_re=r"^Harbour Hall Bergen"))
    wait_find(session.window, "the event's page", "label", name_re=r"^Harbour Hall Bergen")
    drive.click(wait_find(session.window, "the event's People tab", "push button", "People"))
    drive.click(wait_find(session.window, "\"Add existing…\"", "push button", "Add existing…"))

    def sheet():
        return next((w for w in drive.windows(session.app) if drive.role(w) == "dialog"
                     and drive.name(w).startswith("Add people to")), None)

    dialog = wait_for("the \"Add people to …\" sheet", sheet)
    wait_find(dialog, "the choice with the 160-character name", "list item",
              name_re=r"^Maria-Valentina")
    parts = {
        "title": drive.find(dialog, "label", name_re=r"^Add people to"),
        "search": drive.find(dialog, "text", "Search by name"),
        "list": drive.find(dialog, "list"),
        "Cancel": drive.find(dialog, "push button", "Cancel"),
        "Add to event": drive.find(dialog, "push button", "Add to event"),
    }
    missing = [what for what, node in parts.items() if node is None]
    if missing:
        raise Failure(f"the sheet shows no {', '.join(missing)}")
    screen = Rect(0, 0, *drive.screen_size())
    boxes = {what: rect(node) for what, node in parts.items()}
    outside = [f"{what} {box}" for what, box in boxes.items() if not screen.contains(box)]
    if not screen.contains(rect(dialog)):
        outside.insert(0, f"the sheet {rect(dialog)}")
    if outside:
        raise Failure(f"off the {screen.width} x {screen.height} screen: {'; '.join(outside)}")
    names = list(boxes)
    covered = [f"{a} {boxes[a]} over {b} {boxes[b]}" for i, a in enumerate(names)
               for b in names[i + 1:] if boxes[a].intersects(boxes[b])]
    if covered:
        raise Failure(f"in the {rect(dialog).width} x {rect(dialog).height} sheet: "
                      + "; ".join(covered))
    drive.click(parts["Cancel"])
    wait_for("the sheet to close", lambda: sheet() is None)


@scenario("perdiem_fields_beside_name_1250", size="1250x820")
def perdiem_fields_beside_name(session):
    """Per diem at 1250 x 820: with amounts in thousands each line's fields stay beside its name."""
    label = open_long_sheet(session)
    amount = "3 150.00 NOK"
    line = label.get_parent().get_parent()
    if drive.find(line, "label", amount) is None:
        raise Failure(f"Person 1's line does not show the amount {amount!r}")
    name_box = rect(label)
    beside = []
    for field in ("Days", "Rate", "Currency"):
        node = drive.find(line, "text", field)
        if node is None:
            raise Failure(f"Person 1's line has no {field} field")
        box = rect(node)
        # On the name's row: the field's band of rows holds the name's middle.
        if not (box.y <= name_box.center[1] <= box.bottom):
            beside.append(f"{field} at {box}")
    if beside:
        raise Failure(f"Person 1's fields lie under the name {name_box} instead of beside it, "
                      f"in a {rect(line).width} px column: {'; '.join(beside)}")


RIGHT_TO_LEFT_SUBJECT = ("\u05D4\u05D8\u05E2\u05D9\u05E0\u05D4 \u05E0\u05D3\u05D7\u05EA\u05D4 "
                         "\u05DC\u05E9\u05E2\u05D4 \u05E9\u05EA\u05D9\u05D9\u05DD")


def ink(box):
    """Where a screen rectangle holds drawn pixels (its background trimmed), from a screenshot."""
    shot = drive.screenshot(os.path.join(tempfile.gettempdir(), f"ink-{os.getpid()}.png"))
    try:
        out = subprocess.run(
            ["convert", shot, "-crop", f"{box.width}x{box.height}+{box.x}+{box.y}", "+repage",
             "-fuzz", "20%", "-trim", "-format", "%w %h %X %Y", "info:"],
            check=True, capture_output=True, text=True).stdout.split()
    finally:
        os.remove(shot)
    width, height, x, y = (int(part) for part in out)
    return Rect(box.x + x, box.y + y, width, height)


@at_both_sizes("message_rtl_title", "Crew messages: a Hebrew subject stands at the page's "
               "leading (left) edge, as every title.")
def message_rtl_title(session):
    session.open_tool("crew messages", "label", "Write to your crew")
    drive.click(wait_find(session.window, "the sent message with a Hebrew subject", "list item",
                          name_re="^" + RIGHT_TO_LEFT_SUBJECT))
    seen = []

    def placed():
        # The title and its header read twice alike, 0.2 s apart; a title node that went with
        # a page made anew is passed over for the new one.
        for title in drive.find_all(session.window(), "label", RIGHT_TO_LEFT_SUBJECT):
            try:
                now = (rect(title), rect(title.get_parent()))
            except drive.GLib.Error:
                continue
            before, seen[:] = seen[:], [repr(now)]
            return now if before == seen else None
        return None

    box, page = wait_for("the message's page title to stand still", placed, interval=0.2)
    drawn = wait_for("the title drawn", lambda: (lambda i: i if i.width > 20 else None)(ink(box)))
    if abs(drawn.x - page.x) > 4:
        raise Failure(f"the right-to-left title is drawn at x {drawn.x}-{drawn.right} in its "
                      f"header at x {page.x}-{page.right}: {drawn.x - page.x} px from the "
                      f"page's leading edge")


SCAN = "Scan a code, then press Return"
CODES = ("CS-1041", "CS-1042", "CS-1043", "CS-1044")


def said(session, pattern):
    """The first text in any of the program's windows that matches pattern (a regex)."""
    for window in drive.windows(session.app):
        for node in drive.walk(window, lambda n: not drive.showing(n)):
            if drive.role(node) in ("label", "text", "paragraph", "static", "alert"):
                for value in (drive.name(node), drive.text(node)):
                    match = re.search(pattern, value or "")
                    if match:
                        return match, value
    return None


def open_gear_scan(session, hold=None):
    """Opens Gear, has the stand-in hold its moves as `hold` says (seconds, times), and puts
    the focus in the scan field, which it returns."""
    session.open_tool("gear & load", "text", NOTE)
    wait_find(session.window, "the manifest's cases", "table cell", "A2")
    if hold:
        session.standin.control("hold", {"path": "gear/moves", **hold})
    scan = wait_find(session.window, "the scan field", "text", SCAN)
    drive.click(scan)
    wait_for("the scan field to take the focus", lambda: drive.focused(scan))
    return scan


def scan_with_moves_held(session):
    """Gear with every move held 3 s: the codes scanned into the scan field at a scanner's pace
    wait; returns the line that says so."""
    open_gear_scan(session, {"seconds": 3, "times": 0})
    for code in CODES:
        drive.scan(code)
    waiting = wait_find(session.window, "codes waiting", "label", name_re=r"^\d+ codes? waiting$")
    return drive.name(waiting)


def codes_unanswered(session):
    sent = session.standin.requests("POST", "gear/moves")
    answered = session.standin.answered("POST", "gear/moves")
    return len(CODES) - sum(len((body or {}).get("moves", [])) for body in sent[:answered])


def gaps_around(session, line, left):
    """The room between line and the nearest thing of its column (from x left) above it, and
    below it."""
    box = rect(line)
    above, below = None, None
    for node in drive.find_all(session.window()):
        other = rect(node)
        if (other.width <= 0 or other.height <= 0 or other.x < left - 2
                or other.x >= box.right or other.intersects(box)):
            continue
        if other.bottom <= box.y:
            above = other.bottom if above is None else max(above, other.bottom)
        elif other.y >= box.bottom:
            below = other.y if below is None else min(below, other.y)
    return (None if above is None else box.y - above,
            None if below is None else below - box.bottom)


def gear_messages_spaced(session, spacing):
    scan = open_gear_scan(session)
    refusal = "No case or item on this event\u2019s manifest matches that code."
    for code, message in (("ZZ-0404", refusal), ("CS-1042", "Movement recorded.")):
        drive.scan(code)
        line = wait_for(f"\"{message}\" on the screen",
                        lambda m=message: drive.find_saying(session.window(), m), timeout=20)
        # The column settles once the line has its room.
        seen = []

        def spaced(shown=line):
            seen[:] = [gaps_around(session, shown, rect(scan).x)]
            return seen[0] == (spacing, spacing)

        try:
            wait_for(f"\"{message}\" spaced", spaced, timeout=5, interval=0.2)
        except Failure:
            raise Failure(f"\"{message}\" stands {seen[0][0]} px under the header and "
                          f"{seen[0][1]} px over the stage cards; the column's spacing is "
                          f"{spacing}") from None
        if not drive.focused(scan):
            raise Failure(f"the scan field lost the focus when \"{message}\" showed")


@scenario("gear_messages_spaced_980", size="980x660")
def gear_messages_spaced_small(session):
    """Gear at 980 x 660 (compact): a refusal and a notice stand 10 px under the header and over
    the cards."""
    gear_messages_spaced(session, 10)


@scenario("gear_messages_spaced_1250", size="1250x820")
def gear_messages_spaced_large(session):
    """Gear at 1250 x 820: a refusal and a notice stand 16 px under the header and over the
    cards."""
    gear_messages_spaced(session, 16)


@scenario("gear_late_notice_moves_nothing")
def gear_late_notice_moves_nothing(session):
    """Gear with a 2 s server: a scan's late "Movement recorded." moves no field under the
    pointer."""
    open_gear_scan(session, {"seconds": 2, "times": 1})
    drive.scan("CS-1044")
    wait_for("the move to reach the server",
             lambda: session.standin.requests("POST", "gear/moves"), timeout=20)
    search = wait_find(session.window, "the search field", "text", "Search cases and equipment")
    aimed = rect(search)
    wait_find(session.window, "\"Movement recorded.\"", "label", "Movement recorded.")
    landed = rect(search)
    if (landed.x, landed.y) != (aimed.x, aimed.y):
        raise Failure(f"the search field moved from {aimed} to {landed} when the late reply's "
                      "notice showed")


SET_ASIDE = r"\b(\d+) scanned codes?\b"
FOR_WHOM = r"\bfor\b[^.]*\b(user|crew|Tour Manager|tm@example\.com|Tolvan Preview Crew)\b"


@scenario("gear_codes_waiting_sign_out")
def gear_codes_waiting_sign_out(session):
    """Gear: signing out with codes waiting says how many were set aside and for whom."""
    waiting = scan_with_moves_held(session)
    unanswered = codes_unanswered(session)
    drive.click(wait_find(session.window, "\"Sign out\"", "push button", "Sign out"))
    try:
        match, message = wait_for("a message about the codes set aside",
                                  lambda: said(session, SET_ASIDE), timeout=10)
    except Failure:
        signed_out = drive.find(session.window(), "push button", "Sign In") is not None
        raise Failure(f"signing out with {unanswered} of {len(CODES)} scanned codes unanswered "
                      f"(\"{waiting}\") said nothing about them"
                      + ("; the sign-in screen shows" if signed_out else ""))
    count = int(match.group(1))
    if not unanswered - 1 <= count <= unanswered:
        raise Failure(f"the message names {count} codes; {unanswered} were unanswered: "
                      f"{message!r}")
    if not re.search(FOR_WHOM, message):
        raise Failure(f"the message does not say for whom the codes are kept: {message!r}")


@scenario("gear_codes_waiting_quit")
def gear_codes_waiting_quit(session):
    """Gear: Ctrl+Q with codes waiting asks first, naming the count; Cancel keeps the program."""
    waiting = scan_with_moves_held(session)
    unanswered = codes_unanswered(session)
    drive.key("ctrl+q")

    def asked():
        if session.program.poll() is not None:
            raise Failure(f"Ctrl+Q with {unanswered} of {len(CODES)} scanned codes unanswered "
                          f"(\"{waiting}\") quit the program without asking")
        for window in drive.windows(session.app):
            if drive.role(window) not in ("dialog", "alert"):
                continue
            buttons = {drive.name(b) for b in drive.find_all(window, "push button")}
            if {"Quit", "Cancel"} <= buttons:
                return window
        return None

    dialog = wait_for("a confirmation with \"Quit\" and \"Cancel\"", asked, timeout=10)
    texts = " ".join(drive.text(n) for n in drive.walk(dialog)
                     if drive.role(n) in ("label", "text", "paragraph", "static"))
    counts = [int(n) for n in re.findall(r"\b(\d+)\b[^.]*\bcodes?\b", texts)]
    if not any(unanswered - 1 <= n <= unanswered for n in counts):
        raise Failure(f"the confirmation does not name the {unanswered} codes waiting: "
                      f"{texts!r}")
    drive.click(drive.find(dialog, "push button", "Cancel"))
    wait_for("the confirmation to close", lambda: all(
        drive.role(w) not in ("dialog", "alert") for w in drive.windows(session.app)))
    if session.program.poll() is not None:
        raise Failure("Cancel in the quit confirmation ended the program")
    wait_for("the window to stay", lambda: session.window() is not None)


PERSON_FIELDS = (("Search cases and equipment", "console"), (NOTE, "fragile"))


@scenario("gear_person_and_scanner_pace")
def gear_person_and_scanner_pace(session):
    """Gear: a person's words at 30-120 ms a key stay typed; a jittered scan is recorded once.

    The words go into the search and Note fields, each ended by Tab or Return; the scanner's
    code (5-20 ms a key) into the Note field. 30 ms lies under a scanner's average limit, so
    there only the words' not being codes keeps them typed, however the machine's load
    stretches the gaps."""
    session.open_tool("gear & load", "text", NOTE)
    wait_find(session.window, "the manifest's cases", "table cell", "A2")
    note = wait_find(session.window, "the Note field", "text", NOTE)
    drive.click(note)
    wait_for("the Note field to take the focus", lambda: drive.focused(note))
    drive.key("ctrl+a")
    drive.key("BackSpace")
    code = "CS-1043"
    jitter = random.Random(7)
    drive.scan(code, [jitter.uniform(5, 20) for _ in code])

    def recorded():
        return [m for body in session.standin.requests("POST", "gear/moves")
                for m in (body or {}).get("moves", []) if m.get("item_pack_id") == 3]

    wait_for(f"the scanned {code} sent as a move", recorded, timeout=20)
    wait_for("the move answered", lambda: session.standin.answered("POST", "gear/moves")
             >= len(session.standin.requests("POST", "gear/moves")))
    if len(recorded()) != 1:
        raise Failure(f"{code} scanned once was sent {len(recorded())} times")
    if code.lower() in drive.text(note).lower():
        raise Failure(f"the scanned {code} stayed in the Note field: {drive.text(note)!r}")

    scanned = len(session.standin.requests("POST", "gear/moves"))
    taken = []
    cases = 0
    for field_name, word in PERSON_FIELDS:
        for pace in (30, 40, 80, 120):
            for ending in ("Tab", "Return"):
                cases += 1
                field = wait_find(session.window, field_name, "text", field_name)
                drive.click(field)
                wait_for(f"{field_name} to take the focus", lambda: drive.focused(field))
                drive.key("ctrl+a")
                drive.key("BackSpace")
                wait_for(f"{field_name} to be empty", lambda: drive.text(field) == "")
                drive.type_text(word, delay_ms=pace)
                drive.key(ending)
                try:
                    wait_for(f"{word!r} in {field_name}", lambda: drive.text(field) == word,
                             timeout=3)
                except Failure:
                    taken.append(f"{field_name!r} at {pace} ms + {ending}: reads "
                                 f"{drive.text(field)!r}")
    moves = session.standin.requests("POST", "gear/moves")[scanned:]
    faults = ([f"{len(taken)} of {cases} words a person typed were not kept as typed ("
               + "; ".join(taken) + ")"] if taken else []) + (
        [f"{len(moves)} moves nobody scanned were sent: {moves}"] if moves else [])
    if faults:
        raise Failure("; ".join(faults))


@scenario("quit_from_menu")
def quit_from_menu(session):
    """File > Quit with a long sheet open ends the program through its own quit path, exit 0.

    The suite ends every other scenario's program from outside; here its own way out runs,
    with whatever the sanitizers find on it, leaks included."""
    open_long_sheet(session)
    drive.click(wait_find(session.window, "the File menu", "menu item", "File"))
    drive.click(wait_find(session.window, "File > Quit", "menu item", "Quit"))
    status = wait_for("the program to end", lambda: (
        lambda code: None if code is None else (code,))(session.program.poll()), timeout=60)[0]
    if status != 0:
        raise Failure(f"the program ended with {status} after File > Quit"
                      + (f" (signal {-status})" if status < 0 else "")
                      + (f": {session.sanitizer_report()}" if session.sanitizer_report() else ""))


quit_from_menu.quits_itself = True
