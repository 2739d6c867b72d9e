#!/usr/bin/env python3
"""Builds the deleted-row search benchmark with SQLite: t (600,000 rows, every 7th deleted)
and u (200,000 rows, every 5th deleted), about 83 MB, secure_delete set off so that the
deleted rows stay in the file.

usage: make_deleted_db.py PATH
"""
import os
import random
import sqlite3
import sys


def main():
    path = sys.argv[1]
    if os.path.exists(path):
        os.remove(path)
    rng = random.Random(20240601)
    words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"]

    def note():
        return " ".join(rng.choice(words) for _ in range(10)) + " %d" % rng.randrange(100000)

    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=4096")
    db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL,"
               " note TEXT)")
    db.execute("CREATE TABLE u(id INTEGER PRIMARY KEY, label TEXT, score REAL, note TEXT)")
    db.executemany("INSERT INTO t VALUES(?,?,?,?,?)",
                   ((i, "cust%06d" % rng.randrange(1_000_000), rng.randrange(1, 5000),
                     rng.randrange(1, 10_000_000) / 100.0, note()) for i in range(1, 600_001)))
    db.executemany("INSERT INTO u VALUES(?,?,?,?)",
                   ((i, "label %d" % i, rng.random() * 1000, note()) for i in range(1, 200_001)))
    db.commit()
    db.execute("PRAGMA secure_delete=off")
    db.execute("DELETE FROM t WHERE id % 7 = 0")
    db.execute("DELETE FROM u WHERE id % 5 = 0")
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
