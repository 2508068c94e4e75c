"""The scenarios. Each takes a signed-in Session and raises Failure when the program does not
do what a person at the screen needs; the docstring's first line is its summary in --list."""

import time

import drive
from drive import Failure, Rect, rect, wait_find, wait_for
from session import pace_until

SCENARIOS = {}  # name -> (function, screen size, stand-in delay in seconds)


def scenario(name, size="980x660", delay=0.2):
    def register(function):
        SCENARIOS[name] = (function, size, delay)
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


def per_diem_hold(session):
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
    before = rect(days)

    session.standin.control("hold", {"path": PER_DIEM, "action": "save", "seconds": 4.5,
                                     "removeFirstLines": 30})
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

    for at, character in ((0.9, "8"), (2.2, "9")):
        while time.monotonic() < held_at + at:
            sample()
            time.sleep(0.05)
        drive.type_text(character)
    pace_until(held_at, 2.3)
    wait_for("the held save to be answered",
             lambda: session.standin.answered("POST", PER_DIEM) > answered_before, timeout=30)
    answered = time.monotonic()
    # The page settles after the answer; read it for a while, as a person would look at it.
    while time.monotonic() < answered + 2.0:
        sample()
        time.sleep(0.05)

    # The answer's 30 fewer lines must have reached the page, or nothing was tried.
    wait_for("the sheet to be 30 lines shorter", lambda: bar.get_maximum_value()
             <= length_before - 25 * pitch, timeout=10)
    moved = [(round(t, 2), y - before.y) for t, y in samples if y is not None and
             abs(y - before.y) > 4]
    after = rect(days)
    if moved or abs(after.y - before.y) > 4:
        first = moved[0] if moved else (None, after.y - before.y)
        raise Failure(
            f"Person 200's Days field left its place while a save was held and 30 lines above "
            f"it went: y {before.y} -> {after.y} ({after.y - before.y:+d} px; first moved "
            f"{first[1]:+d} px at +{first[0]} s of the hold)")
    if not drive.focused(days):
        raise Failure("Person 200's Days field lost the focus across the held save")
    typed = drive.text(days)
    if typed != "89":
        raise Failure(f"Person 200's Days field reads {typed!r} after the save, not the \"89\" "
                      f"typed during it")


@scenario("perdiem_hold_980", size="980x660")
def perdiem_hold_small(session):
    """Per diem: the line typed in keeps its place across a held save that drops 30 lines."""
    per_diem_hold(session)


@scenario("perdiem_hold_1250", size="1250x820")
def perdiem_hold_large(session):
    """Per diem at 1250 x 820: the same held save, the same place."""
    per_diem_hold(session)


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


@scenario("manifest_long_case_name", size="1250x820")
def manifest_long_case_name(session):
    """Tour manifest: a case with a 160-character name keeps its row; rows never overlap."""
    session.open_tool("tours", "list item", "Autumn Tour")
    drive.click(wait_find(session.window, "the tour \"Autumn Tour\"", "list item", "Autumn Tour"))
    drive.click(wait_find(session.window, "the tour's Gear page", "push button", "Gear"))
    manifest = wait_find(session.window, "the tour manifest", "list", "Tour manifest")
    wait_find(manifest, "the case with the 160-character name", "list item",
              name_re=r"^Front of house console.* case$")
    rows = sorted((n for n in drive.find_all(manifest, "list item")), key=lambda n: rect(n).y)
    if len(rows) < 2:
        raise Failure(f"the manifest shows {len(rows)} row(s); two were sent")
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


@scenario("message_event_picker", size="1250x820")
def message_event_picker(session):
    """Crew message draft: the open Event list shows long event names whole."""
    session.open_tool("crew messages", "label", "Write to your crew")
    picker = wait_find(session.window, "the draft's Event picker", "combo box", "No event")
    drive.click(picker)
    popup = wait_for("the Event list to open", lambda: next(
        (n for n in drive.children(picker) if drive.role(n) == "list" and drive.showing(n)
         and rect(n).width > 0), None))
    screen = Rect(0, 0, *drive.screen_size())
    shown = rect(popup)
    items = [n for n in drive.children(popup) if drive.role(n) == "list item"]
    for event in LONG_EVENTS:
        item = next((n for n in items if drive.name(n)[:20] == event[:20]), None)
        if item is None:
            raise Failure(f"the Event list has no {event[:30]!r}…")
        label = drive.name(item)
        if label != event:
            raise Failure(f"the open Event list cuts {event[:24]!r}… to {len(label)} of "
                          f"{len(event)} characters, ending {label[-16:]!r}; the list is "
                          f"{shown.width} px wide on a {screen.width} px screen")
        if not screen.contains(rect(item)) or not (shown.x <= rect(item).x
                                                     and rect(item).right <= shown.right):
            raise Failure(f"{event[:24]!r}… lies at {rect(item)}, outside the open list "
                          f"{shown} or the screen")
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
    drive.type_text("CS-1042", delay_ms=10)
    drive.key("Return")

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


@scenario("daysheet_calls_with_slow_server")
def daysheet_calls_with_slow_server(session):
    """Day sheet: three calls typed by keys, each with Return, reach a 1.5 s server in order."""
    session.open_tool("daily schedule", "check box", "Edit day sheet")
    drive.click(wait_find(session.window, "\"Edit day sheet\"", "check box", "Edit day sheet"))
    wait_find(session.window, "the day sheet's Save Notes", "push button", "Save Notes")
    time_field = scroll_to_find(session, "the add-call Time field", "text", "Time")
    session.standin.control("delay", {"seconds": 1.5})
    drive.click(time_field)
    wait_for("the Time field to take the focus", lambda: drive.focused(time_field))
    for at, what in CALLS:
        drive.type_text(at, delay_ms=70)
        drive.key("Tab")
        drive.type_text(what, delay_ms=70)
        drive.key("Return")
        # The next call's time goes where the focus is after Return, as a person types on.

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
