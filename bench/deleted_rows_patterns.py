#!/usr/bin/env python3
"""Counts, per pattern of deletes, the deleted rows pagewright-cli finds, the rows it lists
that were never there, and the deleted rows whose bytes still stand in the file.

    bench/deleted_rows_patterns.py [PAGEWRIGHT_CLI]

Each pattern is a database made by SQLite with secure_delete set off explicitly (this
machine's SQLite wipes deleted cells by default). A row listed counts as found when its
values equal those of a row deleted; a NULL shown (the rowid alias of a row whose rowid was
lost with the cell's start, or a value marked uncertain) matches any value. A row that equals no
deleted row is false. A deleted row "still stands" when the bytes of its record's body
are somewhere in the file (for the smallest records, a limit only).
"""

import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

CLI = sys.argv[1] if len(sys.argv) > 1 else "build/test/cli/pagewright-cli"


def serial(value, encoding):
    """SQLite's serial type and body bytes of a value (file format 4)."""
    if value is None:
        return 0, b""
    if isinstance(value, bool):
        value = int(value)
    if isinstance(value, int):
        if value == 0:
            return 8, b""
        if value == 1:
            return 9, b""
        for serial_type, size in ((1, 1), (2, 2), (3, 3), (4, 4), (5, 6), (6, 8)):
            if -(1 << (8 * size - 1)) <= value < (1 << (8 * size - 1)):
                return serial_type, value.to_bytes(size, "big", signed=True)
    if isinstance(value, float) and value.is_integer() and abs(value) < 2**63:
        # A REAL column stores a whole number as an integer.
        return serial(int(value), encoding)
    if isinstance(value, float):
        return 7, struct.pack(">d", value)
    if isinstance(value, str):
        data = value.encode(encoding)
        return 13 + 2 * len(data), data
    data = bytes(value)
    return 12 + 2 * len(data), data



def record_body(stored_values, encoding):
    """The start of the record's body: what a covered cell keeps, and on its leaf page
    even when the rest went to overflow pages."""
    body = b"".join(serial(value, encoding)[1] for value in stored_values)
    return body[:64]


def rows_listed(path, table, skip=0):
    """The deleted rows listed, without the "deleted" column and the skip columns after
    it (a lost-and-found table's page and rowid)."""
    result = subprocess.run([CLI, "rows", path, table, "--deleted", "--json", "--typed"],
                            capture_output=True, text=True, timeout=600)
    lines = result.stdout.splitlines()
    if not lines:
        return []
    return [json.loads(line)[1 + skip:] for line in lines[1:]]


def matches(listed, deleted):
    if len(listed) != len(deleted):
        return False
    for index, (shown, held) in enumerate(zip(listed, deleted)):
        if shown is None:
            continue
        if isinstance(shown, dict):
            if not isinstance(held, (bytes, bytearray)) or bytes.fromhex(shown["blob"]) != held:
                return False
        elif isinstance(held, float) or isinstance(shown, float):
            if shown is None or held is None or abs(float(shown) - float(held)) > 1e-9 * max(
                    1.0, abs(float(held))):
                return False
        elif shown != held:
            return False
    return True


def count(name, path, table, deleted, stored=None, encoding="utf-8", skip=0):
    """deleted: the rows deleted, values in table order; stored: the same in storage
    order, when it differs."""
    listed = rows_listed(path, table, skip)
    unmatched = list(range(len(deleted)))
    found = false = 0
    for row in listed:
        hit = next((i for i in unmatched if matches(row, deleted[i])), None)
        if hit is None:
            false += 1
            if false <= 3:
                print(f"    false row: {row}")
        else:
            unmatched.remove(hit)
            found += 1
    data = open(path, "rb").read()
    standing = sum(record_body(values, encoding) in data for values in (stored or deleted))
    print(f"{name:<58} {found:>6} {false:>6} {standing:>9} {len(deleted):>8}")


def rows(count, select):
    return (f"with recursive c(i) as (select 1 union all select i+1 from c where i<{count})"
            f" insert into {select}")


def lose_freelist(data):
    """Clears the header's first freelist trunk and page count, and the cell count of every
    leaf the lost trunks listed: those pages are then on no tree and no list."""
    trunk = struct.unpack_from(">I", data, 32)[0]
    page_size = struct.unpack_from(">H", data, 16)[0]
    seen = set()
    while trunk and trunk not in seen and trunk * page_size <= len(data):
        seen.add(trunk)
        at = (trunk - 1) * page_size
        for i in range(struct.unpack_from(">I", data, at + 4)[0]):
            leaf = struct.unpack_from(">I", data, at + 8 + 4 * i)[0]
            data[(leaf - 1) * page_size + 3:(leaf - 1) * page_size + 5] = b"\0\0"
        trunk = struct.unpack_from(">I", data, at)[0]
    data[32:40] = bytes(8)


def forget_table(name):
    """Makes the dropped table's schema record unreadable: its rows then fit no table."""
    def damage(data):
        create = b"CREATE TABLE " + name.encode()
        at = data.find(create)
        data[at:at + len(create)] = b"X" * len(create)
    return damage


# name, table, page size, encoding, schema, insert, what is removed (a WHERE clause of a
# DELETE, or a statement of its own), whether the first column is the rowid alias, and
# optionally damage done to the file afterwards and the table to list instead.
PATTERNS = [
    ("no rowid alias, small records (x integer, y text)", "other", 4096, "UTF-8",
     "create table other(x integer, y text)",
     rows(200, "other select i, 'o' || i from c"),
     "x between 10 and 19 or x % 17 = 0", False),
    ("two-integer records, page size 1024", "t", 1024, "UTF-8",
     "create table t(a integer, b integer)",
     rows(800, "t select i, i * 37 % 1000 from c"), "a % 10 = 3", False),
    ("rowid alias, 5,000 rows, deletes in runs", "t", 4096, "UTF-8",
     "create table t(id integer primary key, name text, qty integer, price real)",
     rows(5000, "t select i, 'name ' || i, i % 97, i * 0.25 from c"),
     "(id / 50) % 9 = 4 or id % 113 = 0", True),
    ("deleted rows with overflow chains", "t", 1024, "UTF-8",
     "create table t(id integer primary key, note text, n integer)",
     rows(60, "t select i, hex(randomblob(450 + i * 20)), i from c"), "id % 2 = 0", True),
    ("a dropped table (800 rows, pages on the freelist)", "gone", 4096, "UTF-8",
     "create table keep(a text); insert into keep values('x');"
     "create table gone(id integer primary key, label text, score real)",
     rows(800, "gone select i, 'label ' || i, i * 1.5 from c"), "drop table gone", True),
    ("WITHOUT ROWID table", "w", 4096, "UTF-8",
     "create table w(k text primary key, v integer, note text) without rowid",
     rows(1500, "w select printf('key%05d', i), i * 3, 'note ' || i from c"), "v % 4 = 0",
     False),
    ("rowid alias, an untyped and a NUMERIC column holding text", "t", 4096, "UTF-8",
     "create table t(id integer primary key, a, n numeric)",
     rows(400, "t select i, 'value ' || i, 'n' || (i * 7) from c"), "id % 3 = 0", True),
    ("UTF-16le, page size 512, no alias (text, int, real, blob)", "u", 512, "UTF-16le",
     "create table u(a text, b integer, c real, d blob)",
     rows(300, "u select 'ü' || i, i - 150, i / 4.0, x'00ff' from c"), "b % 6 = 1", False),
    ("unreachable leaves (freelist trunk lost, cell counts cleared)", "t", 1024, "UTF-8",
     "create table t(id integer primary key, name text, qty integer)",
     rows(3000, "t select i, 'name ' || i, i % 1000 from c"), "id between 400 and 2600", True,
     lose_freelist),
    ("a dropped table no record names: lost_and_found_1 --deleted", "gone", 4096, "UTF-8",
     "create table keep(a text); insert into keep values('x');"
     "create table gone(id integer primary key, label text, score real)",
     rows(800, "gone select i, 'label ' || i, i * 1.5 from c"), "drop table gone", True,
     forget_table("gone"), "lost_and_found_1"),
]


def run(folder, name, table, page_size, encoding, schema, insert, removal, alias, damage=None,
        listed_table=None):
    path = os.path.join(folder, table + ".db")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    for pragma in (f"page_size={page_size}", f"encoding='{encoding}'", "auto_vacuum=none"):
        db.execute("pragma " + pragma)
    db.executescript(schema + ";" + insert + ";")
    dropping = removal.startswith("drop ")
    where = "" if dropping else f" where {removal}"
    deleted = [list(r) for r in db.execute(f"select * from {table}{where}")]
    db.execute("pragma secure_delete=off")
    db.execute(removal if dropping else f"delete from {table}{where}")
    db.commit()
    db.close()
    if damage:
        data = bytearray(open(path, "rb").read())
        damage(data)
        open(path, "wb").write(data)
    stored = [[None] + r[1:] for r in deleted] if alias else None
    count(name, path, listed_table or table, deleted, stored,
          "utf-16-le" if encoding == "UTF-16le" else "utf-8", 2 if listed_table else 0)


def main():
    print(f"{'pattern (secure_delete off)':<58} {'found':>6} {'false':>6} {'standing':>9}"
          f" {'deleted':>8}")
    with tempfile.TemporaryDirectory() as folder:
        for pattern in PATTERNS:
            run(folder, *pattern)


if __name__ == "__main__":
    main()
