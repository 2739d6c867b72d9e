#!/usr/bin/env python3
"""Writes the fuzz seed corpus: small real database files of both formats.

    tests/fuzz/make_corpus.py

Format 3 files are made here with SQLite; the format 2 seeds are copies of the real
2.1-format test fixtures. Every seed stays small, so the fuzzer mutates them quickly.
"""
import os
import shutil
import sqlite3

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "fixtures", "format2")


def make(name, page_size, encoding, script, autovacuum=False):
    path = os.path.join(here, "corpus", "format3", name)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute(f"PRAGMA page_size={page_size}")
    db.execute(f"PRAGMA encoding='{encoding}'")
    if autovacuum:
        db.execute("PRAGMA auto_vacuum=FULL")
    db.executescript(script)
    db.commit()
    db.close()


os.makedirs(os.path.join(here, "corpus", "format3"), exist_ok=True)
os.makedirs(os.path.join(here, "corpus", "format2"), exist_ok=True)
make("basic.db", 512, "UTF-8", """
    CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INT DEFAULT 3, price REAL, b BLOB);
    INSERT INTO t VALUES (1, 'O''Brien', 5, 2.25, x'0102'), (2, NULL, -1, 1e300, NULL),
                         (3, '', 9223372036854775807, -0.0, x'');
    CREATE INDEX t_name ON t(name);
    CREATE VIEW v AS SELECT name FROM t;
    CREATE TRIGGER g AFTER INSERT ON t BEGIN SELECT 1; END;
""")
make("overflow.db", 512, "UTF-8", """
    CREATE TABLE docs(id INTEGER PRIMARY KEY, body TEXT, raw BLOB);
    INSERT INTO docs VALUES (1, printf('%.1500c', 'x'), randomblob(900)), (2, 'short', NULL);
""")
make("utf16.db", 512, "UTF-16be", """
    CREATE TABLE "a b"("c d" TEXT, e);
    INSERT INTO "a b" VALUES ('Ünïcødé ☃', 1), ('x', 2.5);
""")
make("tree.db", 512, "UTF-8", """
    CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 120)
    INSERT INTO t SELECT i, printf('%040d', i) FROM c;
""")
make("without_rowid.db", 512, "UTF-16le", """
    CREATE TABLE w(k TEXT, n INTEGER, v, PRIMARY KEY(k, n)) WITHOUT ROWID;
    INSERT INTO w VALUES ('a', 1, 'one'), ('b', 2, x'ff'), ('c', 3, NULL);
    ALTER TABLE w ADD COLUMN extra DEFAULT 7;
""")
make("without_rowid_tree.db", 512, "UTF-8", """
    CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40)
    INSERT INTO w SELECT printf('%03d', (i * 7) % 41), CASE WHEN i % 3 = 0 THEN printf('%.120c', 'v') ELSE i END FROM c;
""")
make("autovacuum.db", 512, "UTF-8", """
    CREATE TABLE t(a, b);
    INSERT INTO t VALUES (1, printf('%.700c', 'y')), (2, 'z');
    DELETE FROM t WHERE a = 2;
""", autovacuum=True)


def local_payload(payload, usable, table_leaf):
    """How much of a payload stays in its cell (the rest is on overflow pages)."""
    max_local = usable - 35 if table_leaf else (usable - 12) * 64 // 255 - 23
    if payload <= max_local:
        return payload
    min_local = (usable - 12) * 32 // 255 - 23
    k = min_local + (payload - min_local) % (usable - 4)
    return k if k <= max_local else min_local


def varint(data, at):
    value = 0
    for i in range(9):
        byte = data[at]
        at += 1
        if i == 8:
            return (value << 8) | byte, at
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            break
    return value, at


def patch_leaf(name, page_size, page, change):
    """Damages a table leaf of a seed made by make(): change(data, start, link_of)."""
    path = os.path.join(here, "corpus", "format3", name)
    data = bytearray(open(path, "rb").read())
    start = (page - 1) * page_size

    def link_of(cell):
        at = start + int.from_bytes(data[start + 8 + 2 * cell:start + 10 + 2 * cell], "big")
        payload, at = varint(data, at)
        _, at = varint(data, at)
        return at + local_payload(payload, page_size, True)

    change(data, start, link_of)
    open(path, "wb").write(bytes(data))


def name_first_cell_everywhere(data, start, link_of):
    cell = data[start + 8:start + 10]
    count = (int.from_bytes(cell, "big") - 8) // 2
    data[start + 3:start + 5] = count.to_bytes(2, "big")
    data[start + 8:start + 8 + 2 * count] = bytes(cell) * count


def share_first_chain(data, start, link_of):
    data[link_of(1):link_of(1) + 4] = data[link_of(0):link_of(0) + 4]


# A leaf whose pointers all name its one cell, whose chain is long; and a second cell
# whose overflow pointer names the first cell's chain.
make("one_cell_named_throughout.db", 512, "UTF-8", """
    CREATE TABLE t(id INTEGER PRIMARY KEY, body BLOB);
    INSERT INTO t VALUES (1, randomblob(6000));
""")
patch_leaf("one_cell_named_throughout.db", 512, 2, name_first_cell_everywhere)
make("shared_chain.db", 512, "UTF-8", """
    CREATE TABLE t(id INTEGER PRIMARY KEY, body BLOB);
    INSERT INTO t VALUES (1, randomblob(3000)), (2, randomblob(2500));
""")
patch_leaf("shared_chain.db", 512, 2, share_first_chain)
# Names and values that hold terminal control sequences, tabs and line breaks.
make("control_names.db", 512, "UTF-8", """
    CREATE TABLE "evil]0;owned"(v TEXT, "tab	col" INT);
    INSERT INTO "evil]0;owned" VALUES ('red[31m', 1), ('two' || char(10) || 'lines', 2);
    CREATE TABLE "tab	name
break"(x);
    CREATE VIEW "v[2J" AS SELECT 1;
""")
for name in ("basic", "embedded", "overflow"):
    shutil.copy(os.path.join(fixtures, name + ".db"), os.path.join(here, "corpus", "format2", name + ".db"))
