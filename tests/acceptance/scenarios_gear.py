"""Gear scenarios of their own: words typed through the input method."""

import subprocess

import drive
from drive import Failure, wait_find, wait_for
from scenarios import NOTE, scenario

# The fields of the gear screen a person types words into, by accessible name.
GEAR_FIELDS = (NOTE, "Truck (optional)", "Search cases and equipment",
               "Scan a code, then press Return")

# "césar" with a dead acute: the input method takes the accent's key and the "e" and hands
# over "é"; the stand-in's codes begin with "CS-", so the "c" before it may begin a code.
DEAD_KEY_CESAR = ("c", "dead_acute", "e", "s", "a", "r")
# The same with the Compose key: Compose, apostrophe, e.
COMPOSE_CESAR = ("c", "Multi_key", "apostrophe", "e", "s", "a", "r")


def type_keys(keysyms, pace_ms):
    """Presses each key in turn `pace_ms` apart, in one xdotool run (X server times)."""
    steps = []
    for keysym in keysyms:
        steps += ["key", keysym, "sleep", f"{pace_ms / 1000:.3f}"]
    drive.xdotool(*steps)


def clear(field, name):
    drive.click(field)
    wait_for(f"{name} to take the focus", lambda: drive.focused(field))
    drive.key("ctrl+a")
    drive.key("BackSpace")
    wait_for(f"{name} to be empty", lambda: drive.text(field) == "")


@scenario("gear_dead_keys")
def gear_dead_keys(session):
    """Gear fields under the US international layout: "césar" typed with a dead acute at
    30-90 ms a key (and with Compose in the Note field) reads "césar" in every field, and
    nothing is sent."""
    session.open_tool("gear & load", "text", NOTE)
    wait_find(session.window, "the manifest's cases", "table cell", "A2")
    subprocess.run(["setxkbmap", "us", "-variant", "intl"], check=True)
    try:
        note = wait_find(session.window, "the Note field", "text", NOTE)
        # The program reads the new layout from the X server's notice; a dead key typed
        # before that would be an apostrophe.
        clear(note, NOTE)
        type_keys(("dead_acute", "e"), 60)
        wait_for("the dead acute and e to read é in the Note field",
                 lambda: drive.text(note) == "é", timeout=10)
        faults = []
        cases = [(name, pace, DEAD_KEY_CESAR) for name in GEAR_FIELDS for pace in (30, 60, 90)]
        cases += [(NOTE, 50, COMPOSE_CESAR)]
        for name, pace, keys in cases:
            field = wait_find(session.window, name, "text", name)
            clear(field, name)
            type_keys(keys, pace)
            try:
                wait_for(f"césar in {name}", lambda: drive.text(field) == "césar", timeout=3)
            except Failure:
                how = "Compose" if "Multi_key" in keys else "a dead acute"
                faults.append(f"{name!r} at {pace} ms with {how}: reads {drive.text(field)!r}")
        moves = session.standin.requests("POST", "gear/moves")
        if moves:
            faults.append(f"{len(moves)} moves nobody scanned were sent: {moves}")
        if faults:
            raise Failure(f"{len(faults)} of {len(cases)} words were not kept as typed: "
                          + "; ".join(faults))
    finally:
        subprocess.run(["setxkbmap", "us"], check=False)
