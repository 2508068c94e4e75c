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


def dead_key_layout(note):
    """The US international layout, with a Compose key; then waits until the program types
    é with both: it reads a new keymap from the X server's notice, and a key typed before
    that means another."""
    subprocess.run(["setxkbmap", "us", "-variant", "intl"], check=True)
    # Xvfb keeps the keymap XTest types with, whatever the layout; the dead acute and Compose
    # get keys of their own there (as the layout's apostrophe key and a Compose key give
    # them), so xdotool never rebinds a key while it types, which the program could read
    # after the key.
    subprocess.run(["xmodmap", "-e", "keycode 135 = Multi_key", "-e",
                    "keycode 191 = dead_acute"], check=True)
    for probe in (("dead_acute", "e"), ("Multi_key", "apostrophe", "e")):
        clear(note, NOTE)
        type_keys(probe, 60)
        wait_for(f"{' '.join(probe)} to read é in the Note field",
                 lambda: drive.text(note) == "é", timeout=10)


@scenario("gear_dead_keys")
def gear_dead_keys(session):
    """Gear fields: "césar" typed with a dead acute under the US international layout at
    30-90 ms a key, and with the Compose key, reads "césar" in every field; nothing is sent."""
    session.open_tool("gear & load", "text", NOTE)
    wait_find(session.window, "the manifest's cases", "table cell", "A2")
    note = wait_find(session.window, "the Note field", "text", NOTE)
    faults = []
    cases = 0

    def words(keys, paces, fields, how):
        nonlocal cases
        for name in fields:
            for pace in paces:
                cases += 1
                field = wait_find(session.window, name, "text", name)
                clear(field, name)
                type_keys(keys, pace)
                try:
                    wait_for(f"césar in {name}", lambda: drive.text(field) == "césar",
                             timeout=3)
                except Failure:
                    faults.append(f"{name!r} at {pace} ms with {how}: reads "
                                  f"{drive.text(field)!r}")

    try:
        dead_key_layout(note)
        words(DEAD_KEY_CESAR, (30, 60, 90), GEAR_FIELDS, "a dead acute")
        words(COMPOSE_CESAR, (40, 70), (NOTE, "Search cases and equipment"), "Compose")
    finally:
        subprocess.run(["setxkbmap", "us"], check=False)
    moves = session.standin.requests("POST", "gear/moves")
    if moves:
        faults.append(f"{len(moves)} moves nobody scanned were sent: {moves}")
    if faults:
        raise Failure(f"{len(faults)} of {cases} words were not kept as typed: "
                      + "; ".join(faults))


@scenario("gear_scan_after_quick_typing")
def gear_scan_after_quick_typing(session):
    """Gear Note field: "ok" typed quickly, a scanner's code and Return half a second later
    (one stream, as a scanner sends it): the code is recorded once with the note "ok" (a
    recorded move empties the note it sent), never typed into the Note."""
    session.open_tool("gear & load", "text", NOTE)
    wait_find(session.window, "the manifest's cases", "table cell", "A2")
    note = wait_find(session.window, "the Note field", "text", NOTE)
    clear(note, NOTE)
    code = "CS-1042"
    steps = ["key", "o", "sleep", "0.030", "key", "k", "sleep", "0.500"]
    for character in list(code) + ["Return"]:
        steps += ["key", {"-": "minus"}.get(character, character), "sleep", "0.008"]
    drive.xdotool(*steps)

    def recorded():
        return [m for body in session.standin.requests("POST", "gear/moves")
                for m in (body or {}).get("moves", []) if m.get("item_pack_id") == 2]

    wait_for(f"the scanned {code} sent as a move", recorded, timeout=20)
    wait_for("the move answered", lambda: session.standin.answered("POST", "gear/moves")
             >= len(session.standin.requests("POST", "gear/moves")))
    if len(recorded()) != 1:
        raise Failure(f"{code} scanned once was sent {len(recorded())} times")
    if recorded()[0].get("notes") != "ok":
        raise Failure(f"{code} was sent with the note {recorded()[0].get('notes')!r}, not 'ok'")
    if code.lower() in drive.text(note).lower():
        raise Failure(f"the scanned {code} stayed in the Note field: {drive.text(note)!r}")
