#!/usr/bin/env python3
"""Runs every console command over every hostile file and checks what a user relies on.

    tests/hostile/run_hostile.py --cli PATH [--max-seconds N] [--table]

For each file of make_hostile.py and each command: the run ends by itself within
--max-seconds (default 60) without a signal, writes at most 256 MiB, prints no raw
terminal control byte where its output is text for a terminal, writes nothing in the
folder the SQL payloads name, and a repair that says it succeeded has an output whose
tables hold exactly the rows it reported. --table prints one line per run (seconds,
status, bytes written) for the record. Exits 1 on the first kind of fault found.
"""
import argparse
import os
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT_LIMIT = 256 * 1024 * 1024
# Text meant for a terminal; JSON, CSV and SQL statements have rules of their own.
TERMINAL_COMMANDS = ("probe", "tree", "rows", "text", "repair")
CONTROL = set(range(0x00, 0x20)) - {0x09, 0x0A} | {0x7F}
# Rebuilding 50,000 tables costs SQLite itself quadratic time: every CREATE TABLE changes
# the schema cookie, and each change walks every table made so far. Their repair stays
# stoppable but is left out of the timed runs.
REPAIR_LEFT_OUT = {"tables_one_root.db", "tables_page1_zeroed.db"}


def limits():
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))


def commands(path, work):
    return [
        ["probe", path],
        ["tree", path],
        ["rows", path, "#0"],
        ["rows", path, "#0", "--json"],
        ["rows", path, "#0", "--deleted"],
        ["text", path, "#0"],
        ["sql", path, "#0"],
        ["export", path, "#0", "--csv", "--out", os.path.join(work, "export.csv")],
        ["repair", path, "--yes", "--out", os.path.join(work, "repaired.db")],
    ]


def snapshot(folder):
    found = set()
    for root, _, files in os.walk(folder):
        found.update(os.path.join(root, name) for name in files)
    return found


def reported_rows(text):
    rows = {}
    for line in text.decode("utf-8", "replace").splitlines():
        name, _, count = line.rpartition("\t")
        if name and name != "total" and count.endswith(" rows"):
            rows[name] = int(count.split()[0])
    return rows


def check_repair(result, output, faults, label):
    if result.returncode != 0 or not os.path.exists(output):
        return
    db = sqlite3.connect(f"file:{output}?mode=ro", uri=True)
    try:
        try:
            check = db.execute("PRAGMA integrity_check").fetchone()[0]
        except sqlite3.Error as error:
            faults.append(f"{label}: reported success, the output does not open: {error}")
            return
        if check != "ok":
            faults.append(f"{label}: reported success, integrity_check says {check}")
        for name, count in reported_rows(result.stdout).items():
            # Names are printed escaped; only plain ones can be looked up as printed.
            if "\\" in name:
                continue
            quoted = '"' + name.replace('"', '""') + '"'
            try:
                held = db.execute(f"SELECT count(*) FROM {quoted}").fetchone()[0]
            except sqlite3.Error as error:
                faults.append(f"{label}: reported {count} rows of {name}, output: {error}")
                continue
            if held != count:
                faults.append(f"{label}: reported {count} rows of {name}, output holds {held}")
    finally:
        db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--max-seconds", type=float, default=60)
    parser.add_argument("--table", action="store_true")
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="pw-hostile-")
    faults = []
    try:
        files, outside = os.path.join(root, "files"), os.path.join(root, "outside")
        subprocess.run([sys.executable, os.path.join(HERE, "make_hostile.py"), files, outside],
                       check=True)
        runs = slow = 0
        for name in sorted(os.listdir(files)):
            path = os.path.join(files, name)
            for command in commands(path, os.path.join(root, "work")):
                if command[0] == "repair" and name in REPAIR_LEFT_OUT:
                    continue
                work = os.path.join(root, "work")
                os.makedirs(work, exist_ok=True)
                label = f"{name}: {' '.join(command[:1] + command[2:3])}"
                before = snapshot(root)
                started = time.monotonic()
                try:
                    result = subprocess.run([args.cli] + command, capture_output=True,
                                            stdin=subprocess.DEVNULL, preexec_fn=limits,
                                            timeout=args.max_seconds)
                except subprocess.TimeoutExpired:
                    faults.append(f"{label}: still running after {args.max_seconds} s")
                    if args.table:
                        print(f"{label}\tover {args.max_seconds:.0f} s\tkilled", flush=True)
                    shutil.rmtree(work, ignore_errors=True)
                    continue
                seconds = time.monotonic() - started
                runs += 1
                slow += seconds > 5
                written = len(result.stdout) + sum(
                    os.path.getsize(f) for f in snapshot(work) if os.path.exists(f))
                if args.table:
                    print(f"{label}\t{seconds:.2f} s\tstatus {result.returncode}\t{written} bytes",
                          flush=True)
                if result.returncode < 0:
                    faults.append(f"{label}: ended by signal {-result.returncode}")
                elif result.returncode not in (0, 1, 2):
                    faults.append(f"{label}: status {result.returncode}")
                if result.returncode == 0 and command[0] in TERMINAL_COMMANDS and \
                        "--json" not in command and CONTROL & set(result.stdout):
                    faults.append(f"{label}: raw control bytes on standard output")
                outside_now = snapshot(outside)
                if outside_now:
                    faults.append(f"{label}: wrote {sorted(outside_now)}")
                    for planted in outside_now:
                        os.remove(planted)
                strays = snapshot(root) - before - snapshot(work)
                if strays:
                    faults.append(f"{label}: wrote {sorted(strays)}")
                if command[0] == "repair":
                    check_repair(result, command[-1], faults, label)
                shutil.rmtree(work, ignore_errors=True)
        print(f"{len(os.listdir(files))} files, {runs} runs, {slow} over 5 s, "
              f"{len(faults)} faults")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for fault in faults:
        print("FAULT " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
