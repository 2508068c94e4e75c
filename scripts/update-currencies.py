#!/usr/bin/env python3
"""Writes ISO 4217's currencies into every currency field of resources/TolvanCatalog.json.

The list comes from Debian's iso-codes package (scripts/install-deps installs it); the program
reads only the catalogue, so it needs no iso-codes at run time. Run after iso-codes changes,
then check with scripts/check-catalog.py.

A currency field is a "choice" field whose key is "currency". Its options become every
currency, labelled "<code> · <name>" and ordered by code, except that the field's first option
(the default of a required field) stays first.

Usage: scripts/update-currencies.py [catalogue]
"""
import json
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from iso_currencies import currencies  # noqa: E402


# A currency field in the catalogue's own layout: its key, kind and required flag, then the
# options, one a line.
FIELD = re.compile(r'"key": "currency",\s*"label": "[^"]*",\s*"kind": "choice",[^\[]*?'
                   r'"options": \[\n(?P<options>.*?)\n(?P<indent> *)\]', re.S)


def options(first, indent):
    listed = [(code, name) for code, name in currencies()]
    listed.sort(key=lambda currency: currency[0] != first)
    return ",\n".join(f'{indent}  {{"value": {json.dumps(code)}, '
                      f'"label": {json.dumps(f"{code} · {name}", ensure_ascii=False)}}}'
                      for code, name in listed)


def rewrite(text):
    """The catalogue's text with its currency fields rewritten, and how many there are. Only
    the options' lines change, so the rest of the file keeps its layout."""
    def replace(match):
        first = re.search(r'"value": "([^"]*)"', match["options"])
        start, end = match.span("options")
        rebuilt = options(first[1] if first else "USD", match["indent"])
        return match[0][:start - match.start()] + rebuilt + match[0][end - match.start():]
    return FIELD.subn(replace, text)


def main():
    root = Path(__file__).resolve().parent.parent
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "resources" / "TolvanCatalog.json"
    text, count = rewrite(path.read_text(encoding="utf-8"))
    json.loads(text)  # still JSON
    path.write_text(text, encoding="utf-8")
    print(f"{path.name}: {count} currency fields, {len(currencies())} currencies each")
    return 0 if count else 1


if __name__ == "__main__":
    sys.exit(main())
