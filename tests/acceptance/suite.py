#!/usr/bin/python3
"""The acceptance suite: the built program on a framed X screen against the stand-in server.

    suite.py --build DIR --out DIR [SCENARIO...]

Each scenario runs alone on its own virtual screen (scripts/with-window-manager, at the
scenario's size) with its own stand-in server and program; they run one after another (one
keyring). A failing scenario leaves OUT/<scenario>.png, a screenshot of the screen when it
failed, beside its program's and stand-in's logs.
"""

import argparse
import os
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import glob  # noqa: E402
import importlib  # noqa: E402

from scenarios import SCENARIOS  # noqa: E402

# Scenarios of one screen may live in a module of their own (scenarios_<screen>.py); each
# registers itself with scenarios.scenario.
for module in sorted(glob.glob(os.path.join(HERE, "scenarios_*.py"))):
    importlib.import_module(os.path.splitext(os.path.basename(module))[0])


def run_inner(name, build, out):
    """Runs one scenario on the screen this process was started on; 0 when it passed."""
    from drive import Failure, screenshot
    from session import Session

    function, _, delay = SCENARIOS[name]
    session = Session(name, build, out, delay=delay,
                      leaks=getattr(function, "quits_itself", False))
    shot = os.path.join(out, f"{name}.png")
    if os.path.exists(shot):
        os.remove(shot)
    try:
        session.start()
        session.sign_in()
        function(session)
        report = session.sanitizer_report()
        if report:
            raise Failure(f"the program's sanitizer reported: {report}")
        return 0
    except Exception as error:  # noqa: BLE001 - every failure gets its screenshot
        screenshot(shot)
        kind = "" if isinstance(error, Failure) else f"{type(error).__name__}: "
        print(f"FAIL {name}: {kind}{error}", flush=True)
        if not isinstance(error, Failure):
            traceback.print_exc()
        print(f"     screenshot: {shot}", flush=True)
        return 1
    finally:
        session.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--inner", help=argparse.SUPPRESS)
    parser.add_argument("--list", action="store_true", help="name every scenario and stop")
    parser.add_argument("scenarios", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    if args.list:
        for name, (function, size, _) in SCENARIOS.items():
            print(f"{name:32} {size:9} {(function.__doc__ or '').strip().splitlines()[0]}")
        return 0
    if args.inner:
        return run_inner(args.inner, build, out)

    names = args.scenarios or list(SCENARIOS)
    unknown = [n for n in names if n not in SCENARIOS]
    if unknown:
        print(f"unknown scenario(s): {', '.join(unknown)}; --list names them", file=sys.stderr)
        return 2
    failed = []
    for name in names:
        _, size, _ = SCENARIOS[name]
        started = time.monotonic()
        result = subprocess.run(
            [os.path.join(ROOT, "scripts", "with-window-manager"), size, sys.executable,
             os.path.abspath(__file__), "--build", build, "--out", out, "--inner", name],
            timeout=300, check=False)
        took = time.monotonic() - started
        if result.returncode == 0:
            print(f"PASS {name} ({took:.1f} s)", flush=True)
        else:
            failed.append(name)
            print(f"     ({took:.1f} s; logs: {out}/{name}.*.log)", flush=True)
    print(f"{len(names) - len(failed)} of {len(names)} scenarios passed"
          + (f"; failed: {' '.join(failed)}" if failed else ""), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
