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


def rows_listed(path, table):
    result = subprocess.run([CLI, "rows", path, table, "--deleted", "--json", "--typed"],
                            capture_output=True, text=True, timeout=600)
    lines = result.stdout.splitlines()
    if not lines:
        return []
    return [json.loads(line)[1:] for line in lines[1:]]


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


def count(name, path, table, deleted, stored=None, encoding="utf-8"):
    """deleted: the rows deleted, values in table order; stored: the same in storage
    order, when it differs."""
    listed = rows_listed(path, table)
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


def make(path, page_size, statements, encoding="UTF-8"):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute(f"pragma page_size={page_size}")
    db.execute(f"pragma encoding='{encoding}'")
    db.execute("pragma secure_delete=off")
    db.execute("pragma auto_vacuum=none")
    for statement, *args in statements:
        db.execute(statement, *args)
    db.commit()
    db.close()


def select(path, sql):
    db = sqlite3.connect(path)
    rows = [list(r) for r in db.execute(sql)]
    db.close()
    return rows


def pattern_small_records(folder):
    path = os.path.join(folder, "other.db")
    make(path, 4096, [("create table other(x integer, y text)",),
                      ("with recursive c(i) as (select 1 union all select i+1 from c where i<200)"
                       " insert into other select i, 'o' || i from c",)])
    deleted = select(path, "select * from other where x between 10 and 19 or x % 17 = 0")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute("delete from other where x between 10 and 19 or x % 17 = 0")
    db.commit()
    db.close()
    count("no rowid alias, small records (x integer, y text)", path, "other", deleted)


def pattern_two_integers(folder):
    path = os.path.join(folder, "ints.db")
    make(path, 1024, [("create table t(a integer, b integer)",),
                      ("with recursive c(i) as (select 1 union all select i+1 from c where i<800)"
                       " insert into t select i, i * 37 % 1000 from c",)])
    where = "a % 10 = 3"
    deleted = select(path, f"select * from t where {where}")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute(f"delete from t where {where}")
    db.commit()
    db.close()
    count("two-integer records, page size 1024", path, "t", deleted)


def pattern_alias_runs(folder):
    path = os.path.join(folder, "alias.db")
    make(path, 4096, [("create table t(id integer primary key, name text, qty integer, "
                       "price real)",),
                      ("with recursive c(i) as (select 1 union all select i+1 from c where i<5000)"
                       " insert into t select i, 'name ' || i, i % 97, i * 0.25 from c",)])
    where = "(id / 50) % 9 = 4 or id % 113 = 0"
    deleted = select(path, f"select * from t where {where}")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute(f"delete from t where {where}")
    db.commit()
    db.close()
    count("rowid alias, 5,000 rows, deletes in runs", path, "t", deleted,
          stored=[[None] + r[1:] for r in deleted])


def pattern_overflow(folder):
    path = os.path.join(folder, "overflow.db")
    make(path, 1024, [("create table t(id integer primary key, note text, n integer)",),
                      ("with recursive c(i) as (select 1 union all select i+1 from c where i<60)"
                       " insert into t select i, hex(randomblob(450 + i * 20)),"
                       " i from c",)])
    where = "id % 2 = 0"
    deleted = select(path, f"select * from t where {where}")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute(f"delete from t where {where}")
    db.commit()
    db.close()
    count("deleted rows with overflow chains", path, "t", deleted,
          stored=[[None] + r[1:] for r in deleted])


def pattern_dropped(folder):
    path = os.path.join(folder, "dropped.db")
    make(path, 4096, [("create table keep(a text)",), ("insert into keep values('x')",),
                      ("create table gone(id integer primary key, label text, score real)",),
                      ("with recursive c(i) as (select 1 union all select i+1 from c where i<800)"
                       " insert into gone select i, 'label ' || i, i * 1.5 from c",)])
    deleted = select(path, "select * from gone")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute("drop table gone")
    db.commit()
    db.close()
    count("a dropped table (800 rows, pages on the freelist)", path, "gone", deleted,
          stored=[[None] + r[1:] for r in deleted])


def pattern_without_rowid(folder):
    path = os.path.join(folder, "worowid.db")
    make(path, 4096, [("create table w(k text primary key, v integer, note text) without rowid",),
                      ("with recursive c(i) as (select 1 union all select i+1 from c where i<1500)"
                       " insert into w select printf('key%05d', i), i * 3, 'note ' || i from c",)])
    where = "v % 4 = 0"
    deleted = select(path, f"select * from w where {where}")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute(f"delete from w where {where}")
    db.commit()
    db.close()
    count("WITHOUT ROWID table", path, "w", deleted)


def pattern_utf16(folder):
    path = os.path.join(folder, "utf16.db")
    make(path, 512, [("create table u(a text, b integer, c real, d blob)",),
                     ("with recursive c(i) as (select 1 union all select i+1 from c where i<300)"
                      " insert into u select 'ü' || i, i - 150, i / 4.0, x'00ff' from c",)],
         encoding="UTF-16le")
    where = "b % 6 = 1"
    deleted = select(path, f"select * from u where {where}")
    db = sqlite3.connect(path)
    db.execute("pragma secure_delete=off")
    db.execute(f"delete from u where {where}")
    db.commit()
    db.close()
    count("UTF-16le, page size 512, no alias (text, int, real, blob)", path, "u", deleted,
          encoding="utf-16-le")


def main():
    print(f"{'pattern (secure_delete off)':<58} {'found':>6} {'false':>6} {'standing':>9}"
          f" {'deleted':>8}")
    with tempfile.TemporaryDirectory() as folder:
        for pattern in (pattern_small_records, pattern_two_integers, pattern_alias_runs,
                        pattern_overflow, pattern_dropped, pattern_without_rowid, pattern_utf16):
            pattern(folder)


if __name__ == "__main__":
    main()
