#!/usr/bin/env python3
"""Writes the fuzz seed corpus: small real database files of both formats, and schema
texts for the DDL target.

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


def ddl(name, flags, *texts):
    """One DDL seed: a flags byte (see CollectSchemaTexts), then texts split by NUL."""
    with open(os.path.join(here, "corpus", "ddl", name), "wb") as f:
        f.write(bytes([flags]) + b"\0".join(t.encode() for t in texts))


os.makedirs(os.path.join(here, "corpus", "ddl"), exist_ok=True)
ddl("objects", 0,
    "CREATE TABLE t1 (id INTEGER PRIMARY KEY, name TEXT DEFAULT 'x', qty INT DEFAULT (-3))",
    "CREATE TABLE IF NOT EXISTS \"a b\"([c d] varchar(20) COLLATE nocase, `e` REAL, CHECK (e > 0, 1))",
    "CREATE UNIQUE INDEX i1 ON t1(name, qty)",
    "CREATE INDEX i2 ON t1(qty)",
    "CREATE VIEW v1 AS SELECT name FROM t1",
    "CREATE TRIGGER g1 AFTER INSERT ON t1 BEGIN SELECT 1; END",
    "table|sqlite_autoindex_t1_1|t1|3")
ddl("keys", 9,
    "CREATE TABLE w(k TEXT, n INTEGER DESC, v AS (k || n), x, PRIMARY KEY(k COLLATE nocase, n, k)) WITHOUT ROWID",
    "CREATE TABLE w(k TEXT, n INTEGER DESC, v AS (k || n), x, PRIMARY KEY(k COLLATE nocase, n, k)) WITHOUT ROWID",
    "CREATE TABLE c(a, CONSTRAINT pk PRIMARY KEY (a), FOREIGN KEY (a) REFERENCES u(x), UNIQUE (a))")
ddl("nested", 2,
    "CREATE TABLE t(a DEFAULT " + "(" * 3000 + "1" + ")" * 3000 + ", b)",
    "CREATE TABLE u(a DEFAULT " + "(" * 3000 + "1, b)",
    "CREATE TABLE v(a DEFAULT 1" + ")" * 3000 + ", b)")
ddl("wide", 3,
    "CREATE TABLE w(" + ", ".join(f"c{i} INTEGER" for i in range(1500)) + ", PRIMARY KEY("
    + ", ".join(f"c{i}" for i in range(1500)) + ")) WITHOUT ROWID")
ddl("many", 12, *[f"CREATE TABLE t{i}(a INTEGER, b TEXT)" for i in range(400)],
    *[f"CREATE TABLE t{i}(a INTEGER, b TEXT)" for i in range(0, 400, 3)])
ddl("cut_off", 0, "CREATE TABLE t(a INTEGER, b TEXT DEFAULT 'x", "CREATE TABLE", "CREATE VIEW v",
    "CREATE INDEX", "/* CREATE TABLE x(a) */ CREATE TABLE y(\"unclosed")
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
# Stored texts an adversary wrote: each carries more than the one statement that
# creates its object, or one that would call a function the rebuild must not run.
make("hostile.db", 512, "UTF-8", """
    CREATE TABLE t(a, b);
    INSERT INTO t VALUES (1, 'x'), (2, 'y');
    CREATE TABLE later(c);
    INSERT INTO later VALUES (1), (2), (3);
    CREATE INDEX ti ON t(a);
    CREATE VIEW v AS SELECT a FROM t;
    CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;
    PRAGMA writable_schema=ON;
    UPDATE sqlite_master SET sql='CREATE TABLE t(a, b); ATTACH DATABASE ''pagewright-planted.db'' AS p;'
        || ' CREATE TABLE p.pwned(x); CREATE TRIGGER gone AFTER INSERT ON later BEGIN DELETE FROM later; END'
        WHERE name='t';
    UPDATE sqlite_master SET sql='CREATE TABLE later(c); DROP TABLE t; PRAGMA writable_schema=ON'
        WHERE name='later';
    UPDATE sqlite_master SET sql='CREATE INDEX ti ON t(fts3_tokenizer(''simple''))' WHERE name='ti';
    UPDATE sqlite_master SET sql='CREATE VIEW v AS SELECT a FROM t; VACUUM INTO ''pagewright-planted.db'''
        WHERE name='v';
    UPDATE sqlite_master SET sql='CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;'
        || ' SELECT fts3_tokenizer(''simple'', x''4141414141414141'')' WHERE name='tr';
""")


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
