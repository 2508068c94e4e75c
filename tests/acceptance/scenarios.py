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
    bars = drive.find_all(session.window(), "scroll bar")
    if not bars:
        raise Failure("the per diem sheet has no scroll bar")
    return max(bars, key=lambda bar: rect(bar).x)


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
    return wait_find(session.window, f"{person} brought into view", "label", person)


def per_diem_hold(session):
    open_long_sheet(session)
    # Found while the top of the sheet is in view; pressed later through its action, from out
    # of sight, so the focus stays in the field.
    save = wait_find(session.window, "the \"Save Sheet\" button", "push button", "Save Sheet")
    screen_width, screen_height = drive.screen_size()
    bring_line_to(session, 200, screen_height // 2 - 40)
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
    wait_for("the held save to be answered",
             lambda: session.standin.answered("POST", PER_DIEM) > answered_before, timeout=30)
    answered = time.monotonic()
    # The page settles after the answer; read it for a while, as a person would look at it.
    while time.monotonic() < answered + 2.0:
        sample()
        time.sleep(0.05)
    pace_until(answered, 2.0)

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
