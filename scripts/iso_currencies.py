"""The currencies of ISO 4217 that money is paid in, read from Debian's iso-codes package.

Shared by scripts/update-currencies.py (which writes them into the catalogue) and
scripts/check-catalog.py (which checks that every currency field offers them).
"""
import json
from pathlib import Path

SOURCE = Path("/usr/share/iso-codes/json/iso_4217.json")

# Codes that are no money a crew is paid in: precious metals, IMF and regional units of
# account, bond-market units, the testing and "no currency" codes.
NOT_MONEY = {"XAU", "XAG", "XPT", "XPD", "XDR", "XSU", "XUA", "XBA", "XBB", "XBC", "XBD",
             "XTS", "XXX"}
# Funds: codes for units of account beside a country's own currency (ISO 4217 marks them as
# funds; iso-codes does not say, so they are named here).
FUNDS = {"BOV", "CHE", "CHW", "CLF", "COU", "MXV", "USN", "UYI", "UYW"}


def currencies(source=SOURCE):
    """[(code, name)] of every active currency, by code."""
    entries = json.loads(Path(source).read_text(encoding="utf-8"))["4217"]
    return sorted((e["alpha_3"], e["name"]) for e in entries
                  if e["alpha_3"] not in NOT_MONEY | FUNDS)
