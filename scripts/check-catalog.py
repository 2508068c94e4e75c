#!/usr/bin/env python3
"""Checks resources/TolvanCatalog.json before it ships.

Two layers:
  * format: what the program's strict decoder needs (required members, JSON types);
    anything wrong here would stop the program when the catalogue is first read;
  * consistency: what the screens and the store expect of the contents (known resource
    ids, reference targets, endpoints the program builds paths from, modules, groups), and
    every currency field offering ISO 4217's currencies (read from the iso-codes package).

Usage: scripts/check-catalog.py [path]    (exit status 1 when an error is found)
"""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from iso_currencies import SOURCE as ISO_4217, currencies  # noqa: E402

# Resource ids that back a workspace section, in section order.
SECTION_RESOURCES = [
    "tours", "events", "venues", "schedules", "event-tasks", "event-cues", "flights", "hotels",
    "room-lists", "items", "item-packs", "item-categories", "item-check-in-outs",
    "event-item-lines", "files", "tracks", "music-sheets", "set-lists", "finances", "payrolls",
    "messages", "notifications", "emails", "tags", "users", "roles", "permissions",
]
# Further kinds the program names: the expenses form, relation targets, permission lists.
OTHER_REQUIRED = ["expenses", "tour-legs", "flight-connections", "payroll-lines",
                  "payroll-payments", "set-list-notes"]
# Reference names the store answers without a definition.
STORE_REFERENCES = {"crew", "events", "tours", "crew-groups"}
# Paths that preview mode and the store answer themselves; no endpoint may overlap them.
RESERVED_PATHS = ["oplo/crew", "oplo/account", "oplo/workflows", "gear", "day-sheets",
                  "master-tour", "pay", "user", "oplo/capabilities", "oplo/crew-messages",
                  "oplo/expenses", "account/deletion", "list-user-teams"]
# Endpoints the program builds paths from by hand.
FIXED_ENDPOINTS = {
    "tours": "tours", "events": "events", "flights": "flights", "hotels": "hotels",
    "notifications": "announcements", "items": "items", "item-packs": "item-packs",
    "files": "files", "tracks": "tracks", "music-sheets": "music-sheets",
    "set-lists": "set-lists", "expenses": "expenses",
}
MODULES = {
    "items": "gear", "item-packs": "gear", "item-categories": "gear",
    "item-check-in-outs": "gear", "event-item-lines": "gear",
    "finances": "money", "payrolls": "money", "payroll-lines": "money",
    "payroll-payments": "money", "expenses": "money",
}
ADMINISTRATION = {"users", "roles", "permissions"}
KINDS_WITH_MEANING = {"boolean", "choice", "date", "file", "longText", "meals",
                      "multiReference", "number", "reference", "secret", "structured",
                      "timezone"}
PLAIN_KINDS = {"text", "url", "email", "phone"}
SPECIALS = {"gear", "running-order"}

# Keys the fixed form sections name for a kind; each should have a field.
FORM_SECTION_KEYS = {
    "events": ["name", "type", "tour_id", "is_active", "event_start", "event_end", "timezone",
               "venue_id", "location", "address_address", "description"],
    "tours": ["name", "status", "description"],
    "venues": ["name", "address", "timezone", "type", "phone", "website"],
    "schedules": ["event_id", "name", "date_time", "description", "check_in"],
    "flights": ["mode", "event_id", "airline", "flight_number", "departure_airport",
                "arrival_airport", "departure_time", "arrival_time", "users_id",
                "booking_reference", "notes"],
    "hotels": ["hotel", "event_id", "city", "address", "phone", "check_in", "check_out",
               "notes"],
    "item-packs": ["name", "notes", "code", "kind"],
    "items": ["name", "description", "code", "item_category_id", "quantity", "unit",
              "is_active"],
}
# (resource, key) -> (kind, required or None for "either", reference or None)
EXPECTED_FIELDS = {
    ("events", "name"): ("text", True, None),
    ("events", "type"): ("choice", None, None),
    ("events", "tour_id"): ("reference", None, "tours"),
    ("events", "tour_leg_id"): ("reference", None, "tour-legs"),
    ("events", "is_active"): ("boolean", None, None),
    ("events", "event_start"): ("date", True, None),
    ("events", "event_end"): ("date", True, None),
    ("events", "venue_id"): ("reference", None, "venues"),
    ("events", "description"): ("longText", None, None),
    ("events", "file"): ("file", None, None),
    ("events", "metadata"): ("structured", None, None),
    ("events", "meals"): ("structured", None, None),
    ("events", "load_in"): ("date", None, None),
    ("events", "soundcheck"): ("date", None, None),
    ("events", "load_out"): ("date", None, None),
    ("schedules", "event_id"): ("reference", None, "events"),
    ("schedules", "date_time"): ("date", True, None),
    ("schedules", "check_in"): ("boolean", None, None),
    ("flights", "mode"): ("choice", None, None),
    ("flights", "users_id"): ("multiReference", None, "crew"),
    ("items", "item_category_id"): ("reference", None, "item-categories"),
    ("items", "quantity"): ("number", None, None),
    ("items", "is_active"): ("boolean", None, None),
    ("messages", "text"): ("longText", None, None),
    ("files", "file"): ("file", None, None),
    ("expenses", "receipt"): ("file", None, None),
}
EVENT_TYPES = ["event", "rehersal", "travel", "internal"]


class Checker:
    def __init__(self):
        self.errors = []
        self.warnings = []

    def error(self, where, message):
        self.errors.append(f"{where}: {message}")

    def warn(self, where, message):
        self.warnings.append(f"{where}: {message}")

    # ---- format -------------------------------------------------------------------------

    def text(self, obj, name, where, required=True):
        if name not in obj or (not required and obj[name] is None):
            if required:
                self.error(where, f'missing "{name}"')
            return None
        if not isinstance(obj[name], str):
            self.error(where, f'"{name}" must be a string')
            return None
        return obj[name]

    def boolean(self, obj, name, where, required=True):
        if name not in obj or (not required and obj[name] is None):
            if required:
                self.error(where, f'missing "{name}"')
            return None
        if not isinstance(obj[name], bool):
            self.error(where, f'"{name}" must be true or false')
            return None
        return obj[name]

    def array(self, obj, name, where):
        if name not in obj:
            self.error(where, f'missing "{name}"')
            return []
        if not isinstance(obj[name], list):
            self.error(where, f'"{name}" must be an array')
            return []
        return obj[name]

    def texts(self, obj, name, where):
        values = self.array(obj, name, where)
        for i, value in enumerate(values):
            if not isinstance(value, str):
                self.error(f"{where}.{name}.{i}", "must be a string")
        return [v for v in values if isinstance(v, str)]

    def field(self, obj, where):
        if not isinstance(obj, dict):
            self.error(where, "field must be an object")
            return None
        for name in ("key", "label", "kind"):
            self.text(obj, name, where)
        self.boolean(obj, "required", where)
        self.text(obj, "reference", where, required=False)
        for i, choice in enumerate(self.array(obj, "options", where)):
            cw = f"{where}.options.{i}"
            if not isinstance(choice, dict):
                self.error(cw, "choice must be an object")
                continue
            self.text(choice, "value", cw)
            self.text(choice, "label", cw)
        return obj

    def relation(self, obj, where):
        if not isinstance(obj, dict):
            self.error(where, "relation must be an object")
            return None
        for name in ("key", "label", "resource"):
            self.text(obj, name, where)
        self.text(obj, "foreignKey", where, required=False)
        self.boolean(obj, "attachment", where)
        self.boolean(obj, "oplo", where, required=False)
        self.text(obj, "special", where, required=False)
        return obj

    def definition(self, obj, where):
        if not isinstance(obj, dict):
            self.error(where, "definition must be an object")
            return None
        for name in ("id", "title", "endpoint", "symbol", "module", "group"):
            self.text(obj, name, where)
        self.texts(obj, "titleKeys", where)
        self.texts(obj, "subtitleKeys", where)
        for name in ("fields", "updateFields"):
            for i, f in enumerate(self.array(obj, name, where)):
                self.field(f, f"{where}.{name}.{i}")
        for i, r in enumerate(self.array(obj, "relations", where)):
            self.relation(r, f"{where}.relations.{i}")
        return obj

    def check_format(self, catalog):
        if not isinstance(catalog, dict):
            self.error("top level", "must be an object")
            return []
        version = catalog.get("version")
        if "version" not in catalog:
            self.error("top level", 'missing "version"')
        elif isinstance(version, bool) or not isinstance(version, int):
            self.error("top level", '"version" must be an integer')
        definitions = self.array(catalog, "resources", "top level")
        for i, d in enumerate(definitions):
            self.definition(d, f"resources.{i}")
        return [d for d in definitions if isinstance(d, dict)]

    # ---- consistency --------------------------------------------------------------------

    def check_contents(self, definitions):
        by_id = {}
        for d in definitions:
            rid = d.get("id")
            if rid in by_id:
                self.error(rid, "id used twice; the later definition is never found")
            else:
                by_id[rid] = d

        for rid in SECTION_RESOURCES + OTHER_REQUIRED:
            if rid not in by_id:
                self.error(rid, "no definition")

        endpoints = []
        for d in definitions:
            rid = d.get("id", "?")
            endpoint = d.get("endpoint", "")
            if not isinstance(endpoint, str):
                continue
            if not endpoint or endpoint.startswith("/") or endpoint.endswith("/"):
                self.error(rid, f'endpoint "{endpoint}" must be a relative path without '
                                'leading or trailing "/"')
            for reserved in RESERVED_PATHS:
                if (endpoint == reserved or reserved.startswith(endpoint + "/")
                        or endpoint.startswith(reserved + "/")):
                    self.error(rid, f'endpoint "{endpoint}" overlaps the reserved path '
                                    f'"{reserved}"')
            for other_id, other in endpoints:
                if endpoint == other or endpoint.startswith(other + "/"):
                    self.error(rid, f'endpoint "{endpoint}" is shadowed by "{other}" of '
                                    f'{other_id} (the first matching definition answers)')
            endpoints.append((rid, endpoint))
            if rid in FIXED_ENDPOINTS and endpoint != FIXED_ENDPOINTS[rid]:
                self.error(rid, f'endpoint must be "{FIXED_ENDPOINTS[rid]}"')

            expected_module = MODULES.get(rid, "")
            if d.get("module") != expected_module:
                self.warn(rid, f'module is "{d.get("module")}", expected "{expected_module}"')
            is_admin = d.get("group") == "Administration"
            if is_admin != (rid in ADMINISTRATION):
                self.error(rid, f'group "{d.get("group")}": only users, roles and '
                                'permissions belong to "Administration"')
            for name in ("title", "symbol"):
                if not d.get(name):
                    self.error(rid, f"empty {name}")

            for list_name in ("fields", "updateFields"):
                self.check_fields(rid, list_name, d.get(list_name, []), by_id)
            self.check_relations(rid, d.get("relations", []), by_id)

            field_keys = {f.get("key") for f in d.get("updateFields", []) if isinstance(f, dict)}
            for key in FORM_SECTION_KEYS.get(rid, []):
                if key not in field_keys:
                    self.warn(rid, f'form section key "{key}" has no field')

        for (rid, key), (kind, required, reference) in EXPECTED_FIELDS.items():
            d = by_id.get(rid)
            if d is None:
                continue
            for list_name in ("fields", "updateFields"):
                match = [f for f in d.get(list_name, []) if isinstance(f, dict)
                         and f.get("key") == key]
                where = f"{rid}.{list_name}.{key}"
                if not match:
                    self.error(where, "missing")
                    continue
                f = match[0]
                if f.get("kind") != kind:
                    self.error(where, f'kind "{f.get("kind")}", expected "{kind}"')
                if required is not None and f.get("required") != required:
                    self.error(where, f"required should be {required}")
                if reference is not None and f.get("reference") != reference:
                    self.error(where, f'reference should be "{reference}"')

        events = by_id.get("events")
        if events:
            for f in events.get("fields", []):
                if isinstance(f, dict) and f.get("key") == "type":
                    values = [o.get("value") for o in f.get("options", [])]
                    if values != EVENT_TYPES:
                        self.error("events.type", f"options {values}, expected {EVENT_TYPES}")
            keys = {r.get("key"): r for r in events.get("relations", []) if isinstance(r, dict)}
            for key, resource in (("schedules", "schedules"), ("messages", "messages"),
                                  ("notifications", "notifications"), ("people", "crew")):
                if key not in keys or keys[key].get("resource") != resource:
                    self.error("events.relations", f'needs "{key}" on "{resource}"')
        flights = by_id.get("flights")
        if flights:
            for key in ("departure_airport", "arrival_airport"):
                if key in flights.get("titleKeys", []):
                    self.error("flights.titleKeys", f'"{key}" hides the route title')
        self.expect_special(by_id, "tours", "gear", "gear")
        self.expect_special(by_id, "set-lists", "running-order", "running-order")
        packs = by_id.get("item-packs")
        if packs and not any(r.get("key") == "items" and r.get("resource") == "items"
                             and r.get("attachment") is True
                             for r in packs.get("relations", []) if isinstance(r, dict)):
            self.error("item-packs.relations", 'needs the attachment relation "items"')

    def expect_special(self, by_id, rid, key, special):
        d = by_id.get(rid)
        if d and not any(r.get("key") == key and r.get("special") == special
                         for r in d.get("relations", []) if isinstance(r, dict)):
            self.error(f"{rid}.relations", f'needs "{key}" with special "{special}"')

    def check_fields(self, rid, list_name, fields, by_id):
        seen = set()
        for f in fields:
            if not isinstance(f, dict):
                continue
            key, kind = f.get("key"), f.get("kind")
            where = f"{rid}.{list_name}.{key}"
            if key in seen:
                self.error(where, "key used twice")
            seen.add(key)
            if not f.get("label"):
                self.error(where, "empty label")
            if kind not in KINDS_WITH_MEANING | PLAIN_KINDS:
                self.warn(where, f'kind "{kind}" shows as a plain text field')
            if key == "meals" and kind != "structured":
                self.error(where, 'the meal editor needs kind "structured"')
            reference = f.get("reference")
            if kind in ("reference", "multiReference"):
                if not reference:
                    self.error(where, f"a {kind} field needs a reference")
                elif reference not in by_id and reference not in STORE_REFERENCES:
                    self.error(where, f'reference "{reference}" is neither a catalogue id nor '
                                      'a store reference')
            elif reference is not None:
                self.warn(where, f'reference on a "{kind}" field is never used')
            options = f.get("options", [])
            if kind == "choice":
                if not options:
                    self.error(where, "choice without options")
                values = [o.get("value") for o in options if isinstance(o, dict)]
                if len(values) != len(set(values)):
                    self.error(where, "option values repeat")
                for o in options:
                    if isinstance(o, dict) and not o.get("label"):
                        self.error(where, "option without label")
                if key == "currency":
                    self.check_currencies(where, set(values))
            elif options:
                self.warn(where, f'options on a "{kind}" field are never shown')

    def check_currencies(self, where, offered):
        """A currency field offers every currency of ISO 4217 (scripts/update-currencies.py
        writes them), so a crew can be paid in its own money."""
        try:
            active = {code for code, _ in currencies()}
        except (OSError, ValueError, KeyError) as exc:
            self.error(where, f"cannot read ISO 4217's currencies from {ISO_4217} (the "
                              f"iso-codes package, scripts/install-deps): {exc}")
            return
        missing = sorted(active - offered)
        if missing:
            self.error(where, f"misses the currencies {', '.join(missing)} "
                              "(scripts/update-currencies.py writes them)")

    def check_relations(self, rid, relations, by_id):
        seen = set()
        for r in relations:
            if not isinstance(r, dict):
                continue
            key = r.get("key")
            where = f"{rid}.relations.{key}"
            if key in seen:
                self.error(where, "key used twice")
            seen.add(key)
            if not key or "/" in key:
                self.error(where, "key must be one non-empty path segment")
            if not r.get("label"):
                self.error(where, "empty label")
            resource = r.get("resource")
            if resource not in by_id and resource not in STORE_REFERENCES:
                self.error(where, f'resource "{resource}" has no definition')
            special = r.get("special")
            if special is not None and special not in SPECIALS:
                self.warn(where, f'special "{special}" shows as an ordinary list')
            fk = r.get("foreignKey")
            target = by_id.get(resource)
            if fk and target:
                keys = {f.get("key") for f in target.get("fields", []) if isinstance(f, dict)}
                if fk not in keys:
                    self.warn(where, f'foreign key "{fk}" is no field of {resource}')
            if r.get("attachment") and fk:
                self.warn(where, "attachment relation with a foreign key")


def main():
    root = Path(__file__).resolve().parent.parent
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "resources" / "TolvanCatalog.json"
    checker = Checker()
    try:
        catalog = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as exc:
        print(f"error: cannot read {path}: {exc}")
        return 1
    definitions = checker.check_format(catalog)
    if not checker.errors:
        checker.check_contents(definitions)
    for message in checker.warnings:
        print(f"warning: {message}")
    for message in checker.errors:
        print(f"error: {message}")
    count = len(definitions)
    print(f"{path.name}: {count} definitions, {len(checker.errors)} errors, "
          f"{len(checker.warnings)} warnings")
    return 1 if checker.errors else 0


if __name__ == "__main__":
    sys.exit(main())
