"""Day sheet calls that meet a refusal, a page left, another day or another crew, and gear codes
set aside by a crew switch: each call on the server once, on its own day, whole, or in sight as
not added; every set-aside told with true counts."""

import re
import time

import drive
from drive import Failure, rect, wait_find, wait_for
from scenarios import (CODES, DAY_SHEET, NOTE, codes_unanswered, said, scan_with_moves_held,
                       scenario, scroll_to_find, type_calls)

FOUR_CALLS = (("06:30", "Stage build"), ("07:00", "Rig lights"), ("07:30", "Sound check"),
              ("08:00", "Catering"))
REFUSAL = "The call needs a block."


def open_editing(session):
    session.open_tool("daily schedule", "check box", "Edit day sheet")
    drive.click(wait_find(session.window, "\"Edit day sheet\"", "check box", "Edit day sheet"))
    wait_find(session.window, "the day sheet's Save Notes", "push button", "Save Notes")
    return scroll_to_find(session, "the add-call Time field", "text", "Time")


def day_sheet_posts(session):
    return [body or {} for body in session.standin.requests("POST", DAY_SHEET)]


def added(session):
    """(date, time, text) of every addLine that came in, in order."""
    return [((body.get("context") or {}).get("date"), (body.get("args") or [None] * 3)[2],
             (body.get("args") or [None] * 3)[1])
            for body in day_sheet_posts(session) if body.get("action") == "addLine"]


def all_answered(session):
    return session.standin.answered("POST", DAY_SHEET) >= len(day_sheet_posts(session))


def editor_day(session):
    for body in day_sheet_posts(session):
        if not body.get("action"):
            return (body.get("context") or {}).get("date")
    raise Failure("the day sheet's editor was never read")


def check_whole(session, calls, day):
    got = added(session)
    expected = [(day, at, what) for at, what in calls]
    if got != expected:
        raise Failure(f"the stand-in got the calls {got} (day, time, call), not {expected}")


def in_sight(session, node):
    window = rect(session.window())
    box = rect(node)
    return box.width > 0 and box.height > 0 and window.contains(box)


def refusal_while_typing(session, delay):
    time_field = open_editing(session)
    day = editor_day(session)
    session.standin.control("delay", {"seconds": delay})
    session.standin.control("refuse", {"path": DAY_SHEET, "action": "addLine", "nth": 2,
                                       "message": REFUSAL})
    type_calls(time_field, FOUR_CALLS)
    wait_for("four calls sent", lambda: len(added(session)) >= 4, timeout=60)
    wait_for("every call answered", lambda: all_answered(session), timeout=30)
    # Sent once each, in order, whole: the refusal wrote nothing into the fields typed in.
    check_whole(session, FOUR_CALLS, day)
    line = wait_for("the refused call named as not added", lambda: said(
        session, r"^Not added: " + re.escape(REFUSAL) + "$"), timeout=10)
    node = drive.find_saying(session.window(), line[1])
    if node is None or not in_sight(session, node):
        raise Failure(f"the refused call's line is not in sight: {line[1]!r}")
    for field in ("Time", "Add a call…"):
        shown = drive.find(session.window(), "text", field)
        if shown is not None and drive.text(shown):
            raise Failure(f"the {field} field holds {drive.text(shown)!r} that nobody typed")


@scenario("daysheet_refusal_at_1500ms")
def daysheet_refusal_at_1500ms(session):
    """Day sheet, 1.5 s server: four calls at 70 ms a key, the second refused; each sent once,
    whole, the refused one a line in sight, the fields untouched."""
    refusal_while_typing(session, 1.5)


@scenario("daysheet_refusal_at_3000ms")
def daysheet_refusal_at_3000ms(session):
    """Day sheet, 3 s server: four calls at 70 ms a key, the second refused; each sent once,
    whole, the refused one a line in sight, the fields untouched."""
    refusal_while_typing(session, 3.0)


@scenario("daysheet_calls_outlive_the_page")
def daysheet_calls_outlive_the_page(session):
    """Day sheet, 3 s server: calls typed, then the next day, then another section at once;
    every call reaches the server once, on the day it was typed for."""
    time_field = open_editing(session)
    day = editor_day(session)
    session.standin.control("delay", {"seconds": 3})
    calls = FOUR_CALLS[:3]
    type_calls(time_field, calls)
    drive.click(wait_find(session.window, "\"Next day\"", "push button", "Next day"))
    session.open_tool("gear & load", "text", NOTE)
    wait_for("every call sent", lambda: len(added(session)) >= len(calls), timeout=60)
    wait_for("every call answered", lambda: all_answered(session), timeout=30)
    check_whole(session, calls, day)


def switch_crew(session):
    """Picks "Second Crew" in the sidebar's crew menu, by keys once the menu is open."""
    picker = wait_find(session.window, "the crew picker", "label", "Tolvan Preview Crew")
    drive.click(picker)
    # The menu's items are not on the accessibility bus: it is given its moment to open.
    time.sleep(0.8)
    drive.key("Down")
    drive.key("Down")
    drive.key("Return")
    wait_for("the other crew to be chosen", lambda: drive.find(
        session.window(), "label", "Second Crew") is not None, timeout=30)


@scenario("daysheet_calls_crew_switch")
def daysheet_calls_crew_switch(session):
    """Day sheet, 3 s server: a crew switch with calls waiting says how many were set aside and
    for whom, and none goes to the other crew."""
    time_field = open_editing(session)
    session.standin.control("delay", {"seconds": 3})
    type_calls(time_field, FOUR_CALLS[:3])
    switch_crew(session)
    pattern = r"\b(\d+) day-sheet calls? (?:was|were) not sent\b"
    wait_for("a message about the calls set aside", lambda: said(session, pattern), timeout=20)
    # A call on its way when the crew changed is told once its answer says it was not taken.
    wait_for("every request answered", lambda: all_answered(session), timeout=30)
    time.sleep(1)
    message = said(session, pattern)[1]
    told = sum(int(n) for n in re.findall(pattern, message))
    if not re.search(r"\bkept for that crew\b", message):
        raise Failure(f"the message does not say for whom the calls are kept: {message!r}")
    sent = len(added(session))
    if told + sent != 3:
        raise Failure(f"{sent} of 3 calls were sent and the message names {told}: {message!r}")


@scenario("gear_codes_crew_switch")
def gear_codes_crew_switch(session):
    """Gear: a crew switch with codes waiting says how many were set aside, for whom, not
    counting the code on its way."""
    waiting = scan_with_moves_held(session)
    unanswered = codes_unanswered(session)
    switch_crew(session)
    try:
        match, message = wait_for("a message about the codes set aside",
                                  lambda: said(session, r"\b(\d+) scanned codes? (was|were) not "
                                               r"sent\b"), timeout=20)
    except Failure:
        raise Failure(f"switching crew with {unanswered} of {len(CODES)} scanned codes "
                      f"unanswered (\"{waiting}\") said nothing about them") from None
    count = int(match.group(1))
    on_its_way = "was on its way" in message
    if count + (1 if on_its_way else 0) != unanswered:
        raise Failure(f"the message names {count} codes kept"
                      + (" and one on its way" if on_its_way else "")
                      + f"; {unanswered} were unanswered: {message!r}")
    if not re.search(r"\bkept for that crew\b", message):
        raise Failure(f"the message does not say for whom the codes are kept: {message!r}")
