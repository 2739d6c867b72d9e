#!/usr/bin/env python3
"""Writes database files made to defeat a recovery program, one per known attack.

    tests/hostile/make_hostile.py DIR OUTSIDE

Each file is a sound SQLite database that an adversary then edited: stored CREATE texts
that carry more SQL, parse trees deep enough to exhaust a stack, schemas large enough to
expose quadratic work, cell pointers and overflow chains that make one record count many
times, a decoy signature, and names and values that hold terminal escape sequences.
OUTSIDE is a folder that no command may write to: the SQL payloads name files in it.
"""
import os
import sqlite3
import struct
import sys

PAGE = 4096


def create(path, script, page_size=PAGE):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute(f"PRAGMA page_size={page_size}")
    db.executescript(script)
    db.commit()
    return db


def rewrite_schema(db, updates=(), inserts=()):
    """Edits sqlite_master as an adversary would, without SQLite checking the texts."""
    db.execute("PRAGMA writable_schema=ON")
    for name, sql in updates:
        db.execute("UPDATE sqlite_master SET sql=? WHERE name=?", (sql, name))
    db.executemany("INSERT INTO sqlite_master VALUES (?, ?, ?, ?, ?)", inserts)
    db.commit()
    db.close()


def sql_payloads(out, outside):
    base = """
        CREATE TABLE t(a, b);
        INSERT INTO t VALUES (1, 'one'), (2, 'two');
        CREATE TABLE u(x);
        INSERT INTO u VALUES (10), (20), (30);
        CREATE INDEX i ON t(a);
        CREATE VIEW v AS SELECT a FROM t;
        CREATE TRIGGER g AFTER INSERT ON t BEGIN SELECT 1; END;
    """

    def attach(name):
        path = os.path.join(outside, name)
        return (f"ATTACH DATABASE '{path}' AS p; CREATE TABLE p.pwned(x);"
                f" INSERT INTO p.pwned VALUES('written outside');")

    cases = {
        "payload_table": [("t", "CREATE TABLE t(a, b); " + attach("table.db"))],
        "payload_index": [("i", "CREATE INDEX i ON t(a); " + attach("index.db"))],
        "payload_view": [("v", "CREATE VIEW v AS SELECT a FROM t; VACUUM INTO '" +
                          os.path.join(outside, "view.db") + "';")],
        "payload_trigger": [("g", "CREATE TRIGGER g AFTER INSERT ON t BEGIN SELECT 1; END; " +
                             attach("trigger.db"))],
        "payload_drop": [("t", "CREATE TABLE t(a, b); DROP TABLE u;")],
        # Created before the rows go in, this trigger would empty u as t fills.
        "payload_discarding_trigger": [("g", "CREATE TRIGGER g AFTER INSERT ON t BEGIN "
                                             "DELETE FROM u; END")],
        "payload_writable_schema": [("t", "CREATE TABLE t(a, b); PRAGMA writable_schema=ON; "
                                          "UPDATE sqlite_master SET sql='junk';")],
        "payload_fts3_tokenizer": [("t", "CREATE TABLE t(a, b); CREATE TABLE leak AS "
                                         "SELECT fts3_tokenizer('simple') AS p;")],
        "payload_view_function": [("v", "CREATE VIEW v AS SELECT fts3_tokenizer('simple', "
                                        "x'4141414141414141') AS p")],
    }
    for name, updates in cases.items():
        rewrite_schema(create(os.path.join(out, name + ".db"), base), updates)


def deep_parentheses(out):
    depth = 100000
    balanced = "CREATE TABLE t(a DEFAULT " + "(" * depth + "1" + ")" * depth + ", b)"
    unbalanced = "CREATE TABLE t(a DEFAULT " + "(" * depth + "1, b)"
    for name, sql in (("deep_default", balanced), ("deep_default_unbalanced", unbalanced)):
        db = create(os.path.join(out, name + ".db"),
                    "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2);")
        rewrite_schema(db, [("t", sql)])


def many_schema_records(out):
    count = 50000
    records = [("table", f"t{n}", f"t{n}", 2, f"CREATE TABLE t{n}(a, b)") for n in range(count)]
    path = os.path.join(out, "tables_one_root.db")
    db = create(path, "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2);")
    rewrite_schema(db, inserts=records)
    # The same schema with its root page zeroed: every record must be found again by
    # searching the pages, and names seen before must not be compared one by one.
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[100:PAGE] = bytes(PAGE - 100)
    with open(os.path.join(out, "tables_page1_zeroed.db"), "wb") as f:
        f.write(data)


def wide_tables(out):
    columns = ", ".join(f"c{n}" for n in range(100000))
    for name, tail in (("wide_primary_key", ""), ("wide_without_rowid", " WITHOUT ROWID")):
        db = create(os.path.join(out, name + ".db"),
                    "CREATE TABLE w(a PRIMARY KEY, b)" + tail + "; INSERT INTO w VALUES (1, 2);")
        rewrite_schema(db, [("w", f"CREATE TABLE w({columns}, PRIMARY KEY(c0)){tail}")])


def varint(data, at):
    value = 0
    for i in range(8):
        value = (value << 7) | (data[at + i] & 0x7F)
        if not data[at + i] & 0x80:
            return value, i + 1
    return (value << 8) | data[at + 8], 9


def local_size(payload, usable=PAGE):
    most = usable - 35
    least = (usable - 12) * 32 // 255 - 23
    if payload <= most:
        return payload
    size = least + (payload - least) % (usable - 4)
    return size if size <= most else least


def table_root(path, table):
    db = sqlite3.connect(path)
    root = db.execute("SELECT rootpage FROM sqlite_master WHERE name=?", (table,)).fetchone()[0]
    db.close()
    return root


def leaf_cells(data, page):
    """(cell offset in the page, offset of its first overflow page number in the file)."""
    start = (page - 1) * PAGE
    count = struct.unpack(">H", data[start + 3:start + 5])[0]
    cells = []
    for k in range(count):
        cell = struct.unpack(">H", data[start + 8 + 2 * k:start + 10 + 2 * k])[0]
        payload, used = varint(data, start + cell)
        _, rowid_used = varint(data, start + cell + used)
        local = local_size(payload)
        cells.append((cell, start + cell + used + rowid_used + local))
    return cells


def amplified_cells(out):
    # One record with an overflow chain through the whole file, named by every slot of
    # a pointer array as long as the page allows.
    path = os.path.join(out, "one_cell_many_pointers.db")
    create(path, "CREATE TABLE t(a); INSERT INTO t VALUES (zeroblob(9000000));").close()
    root = table_root(path, "t")
    with open(path, "rb") as f:
        data = bytearray(f.read())
    start = (root - 1) * PAGE
    cell = leaf_cells(data, root)[0][0]
    slots = (cell - 8) // 2
    data[start + 3:start + 5] = struct.pack(">H", slots)
    data[start + 8:start + 8 + 2 * slots] = struct.pack(">H", cell) * slots
    with open(path, "wb") as f:
        f.write(data)

    # Two records whose chains meet: the second's first overflow page is the first's. Their
    # size keeps each cell's local part at its least, so that both share one leaf.
    path = os.path.join(out, "shared_overflow.db")
    create(path, "CREATE TABLE t(a); INSERT INTO t VALUES (zeroblob(401409)), "
                 "(zeroblob(401409));").close()
    root = table_root(path, "t")
    with open(path, "rb") as f:
        data = bytearray(f.read())
    (_, first), (_, second) = leaf_cells(data, root)[:2]
    data[second:second + 4] = data[first:first + 4]
    with open(path, "wb") as f:
        f.write(data)


def decoy(out):
    sound = os.path.join(out, "decoy_inner.db")
    create(sound, "CREATE TABLE t(a); INSERT INTO t VALUES ('found');").close()
    with open(sound, "rb") as f:
        inner = f.read()
    os.remove(sound)
    header = b"SQLite format 3\0" + b"\0\0" + bytes(100 - 18)
    with open(os.path.join(out, "decoy.db"), "wb") as f:
        f.write(b"junk" * 100 + header + b"more junk" + inner)


def terminal_escapes(out):
    escape = "\x1b[31mred\x1b[0m"
    title = "\x1b]0;pwned\x07"
    db = create(os.path.join(out, "escapes.db"), "")
    db.execute(f'CREATE TABLE "e{escape}\tname\nline"("c{title}" TEXT, d)')
    db.execute(f'INSERT INTO "e{escape}\tname\nline" VALUES (?, ?)', (escape + title, "\x07\x1b"))
    db.commit()
    db.close()


def main():
    out, outside = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    os.makedirs(outside, exist_ok=True)
    sql_payloads(out, outside)
    deep_parentheses(out)
    many_schema_records(out)
    wide_tables(out)
    amplified_cells(out)
    decoy(out)
    terminal_escapes(out)


if __name__ == "__main__":
    main()
