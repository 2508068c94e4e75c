"""Per diem scenarios beside the held save of scenarios.py: lines put ahead of the line typed in,
and a single line taken away there. The stand-in's totals follow its lines, so every answer
also builds the sheet's totals anew."""

from scenarios import per_diem_hold, scenario


@scenario("perdiem_hold_added_980", size="980x660")
def perdiem_hold_added_small(session):
    """Per diem: the line typed in keeps its place across a held save that puts 30 lines ahead."""
    per_diem_hold(session, change={"addFirstLines": 30})


@scenario("perdiem_hold_added_1250", size="1250x820")
def perdiem_hold_added_large(session):
    """Per diem at 1250 x 820: 30 lines put ahead, the same place."""
    per_diem_hold(session, change={"addFirstLines": 30})


@scenario("perdiem_hold_one_removed_980", size="980x660")
def perdiem_hold_one_removed(session):
    """Per diem: the line typed in keeps its place when the held save's answer drops one line."""
    per_diem_hold(session, change={"removeFirstLines": 1})
