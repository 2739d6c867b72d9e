#!/usr/bin/env python3
"""Cases of a database read through its write-ahead log or hot journal, each made by
SQLite: the current state `pagewright-cli rows` reads against what SQLite reads from a
copy of the same files, and the rows `rows --history` finds of those known to be gone
(rows some committed state held that the current state lacks).

    bench/wal_cases.py PAGEWRIGHT_CLI [WORK_FOLDER]
"""
import json, os, shutil, sqlite3, subprocess, sys, tempfile

CLI = sys.argv[1]
WORK = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp()


def rows_sql(a, b, tag):
    return (f"insert into t(id, v) select i, printf('{tag} %d %040d', i, i * 7919) from "
            f"(with recursive c(i) as (select {a} union all select i + 1 from c where i < {b}) "
            f"select i from c);")


def state(con):
    return {(r[0], r[1]) for r in con.execute("select id, v from t")}


def wal_db(path, page_size=4096):
    for suffix in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    con = sqlite3.connect(path, isolation_level=None)
    con.execute(f"pragma page_size={page_size}")
    con.execute("pragma journal_mode=wal")
    con.execute("pragma wal_autocheckpoint=0")
    con.execute("pragma secure_delete=on")
    return con


def copy(src, dst):
    for suffix in ("", "-wal", "-journal"):
        if os.path.exists(dst + suffix):
            os.remove(dst + suffix)
        if os.path.exists(src + suffix):
            shutil.copyfile(src + suffix, dst + suffix)


def commits(con, live, out, *statements):
    """Runs each statement as a commit, copies the files, and returns every state."""
    states = [state(con)]
    for sql in statements:
        con.execute(sql)
        states.append(state(con))
    copy(live, out)
    return states


def table_in_file(live, page_size, last, tag):
    con = wal_db(live, page_size)
    con.executescript("create table t(id integer primary key, v text);" + rows_sql(1, last, tag))
    con.execute("pragma wal_checkpoint(truncate)")
    return con


def case_changes(live, out):
    return commits(table_in_file(live, 4096, 2000, "base"), live, out,
                   "delete from t where id % 7 = 0",
                   "update t set v = 'changed ' || id where id % 5 = 0",
                   rows_sql(3000, 3500, "new"))


def case_created(live, out):
    con = wal_db(live)
    con.execute("create table other(x)")
    con.execute("pragma wal_checkpoint(truncate)")
    con.executescript("create table t(id integer primary key, v text);" + rows_sql(1, 1500, "created"))
    return commits(con, live, out, "delete from t where id > 1200")


def case_uncommitted(live, out):
    con = wal_db(live)
    con.executescript("create table t(id integer primary key, v text);" + rows_sql(1, 1000, "base"))
    states = [state(con)]
    con.execute("pragma cache_size=2")
    con.execute("begin")
    con.execute(rows_sql(5000, 9000, "never"))  # spills frames that never commit
    copy(live, out)
    con.execute("rollback")
    return states


def case_generations(live, out):
    con = wal_db(live)
    con.executescript("create table t(id integer primary key, v text);" + rows_sql(1, 1500, "first"))
    states = [state(con)]
    con.execute("delete from t where id % 3 = 0")
    states.append(state(con))
    con.execute("pragma wal_checkpoint(passive)")
    con.execute("update t set v = 'second ' || id where id < 100")  # restarts the log
    states.append(state(con))
    copy(live, out)
    return states


def case_damaged(live, out):
    con = table_in_file(live, 4096, 800, "base")
    states = commits(con, live, out, "delete from t where id < 200")
    con.execute("update t set v = 'late ' || id where id > 700")
    copy(live, out)
    # A byte of the last frame's page changes: its checksum fails, the log ends before it.
    size = os.path.getsize(out + "-wal")
    with open(out + "-wal", "r+b") as f:
        f.seek(size - 100)
        b = f.read(1)
        f.seek(size - 100)
        f.write(bytes([b[0] ^ 0xFF]))
    return states


def case_64k(live, out):
    return commits(table_in_file(live, 65536, 3000, "big"), live, out,
                   "delete from t where id % 4 = 0")


def table_alone(live, rows, *others):
    """A fresh database at live (and no files left at the others) holding t, without a log."""
    for suffix in ("", "-wal", "-journal"):
        for path in (live, *others):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)
    con = sqlite3.connect(live, isolation_level=None)
    con.execute("pragma secure_delete=on")
    con.executescript("create table t(id integer primary key, v text);" + rows_sql(1, rows, "base"))
    states = [state(con)]
    con.close()
    return states


def crash_in_child(live, *statements):
    """Runs the statements in a transaction in a child process that exits without committing."""
    script = (f"import sqlite3, os\ncon = sqlite3.connect({live!r}, isolation_level=None)\n"
              "con.execute('pragma secure_delete=on')\ncon.execute('pragma cache_size=2')\n"
              "con.execute('begin')\n" + "".join(f"con.execute({s!r})\n" for s in statements) +
              "os._exit(0)\n")
    subprocess.run([sys.executable, "-c", script], check=True)


def case_journal(live, out):
    states = table_alone(live, 2000)
    crash_in_child(live, "delete from t where id % 2 = 0", "update t set v = 'crashed' where id < 500")
    copy(live, out)
    return states


def case_no_commit(live, out):
    con = table_in_file(live, 4096, 1000, "base")
    states = [state(con)]
    con.execute("pragma cache_size=2")
    con.execute("begin")
    con.execute(rows_sql(5000, 9000, "never"))  # the log holds only frames never committed
    copy(live, out)
    con.execute("rollback")
    return states


def case_super_journal(live, out):
    """A transaction over several databases that committed: the file holds it whole, the
    journal the pages it replaced, and the super-journal it names is gone."""
    states = table_alone(live, 2000, out)
    shutil.copyfile(live, out)
    change = "delete from t where id % 2 = 0"
    crash_in_child(live, change)
    con = sqlite3.connect(out, isolation_level=None)
    con.execute("pragma secure_delete=on")
    con.execute(change)
    states.append(state(con))
    con.close()
    journal = bytearray(open(live + "-journal", "rb").read())
    sector, page = int.from_bytes(journal[20:24], "big"), int.from_bytes(journal[24:28], "big")
    journal += bytes(-len(journal) % sector)
    name = (out + "-gone-super-journal").encode()
    journal += ((0x40000000 // page + 1).to_bytes(4, "big") + name + len(name).to_bytes(4, "big")
                + sum(name).to_bytes(4, "big") + bytes.fromhex("d9d505f920a163d7"))
    open(out + "-journal", "wb").write(journal)
    return states


CASES = [
    ("insert, update, delete in the WAL", case_changes),
    ("a table created in the WAL", case_created),
    ("uncommitted frames", case_uncommitted),
    ("two generations of the WAL", case_generations),
    ("a damaged frame", case_damaged),
    ("page size 65536", case_64k),
    ("a hot journal", case_journal),
    ("a WAL with no commit frame", case_no_commit),
    ("a journal whose super-journal is gone", case_super_journal),
]


def cli_rows(path, *flags):
    result = subprocess.run([CLI, "rows", path, "t", "--json", "--typed", *flags],
                            capture_output=True, text=True)
    lines = result.stdout.splitlines()[1:]
    return [json.loads(line) for line in lines]


print("| case | rows SQLite reads | rows Pagewright reads | equal | rows known gone | found by --history | of writes never committed | false rows |")
print("|---|---|---|---|---|---|---|---|")
for name, build in CASES:
    live = os.path.join(WORK, "live.db")
    out = os.path.join(WORK, "case.db")
    states = build(live, out)
    truth = os.path.join(WORK, "truth.db")
    copy(out, truth)
    con = sqlite3.connect(truth)
    now = {(r[0], r[1]) for r in con.execute("select id, v from t")}
    con.close()
    ours = [tuple(r) for r in cli_rows(out)]
    ever = set().union(*states)
    gone = ever - now
    history = {(r[1], r[2]) for r in cli_rows(out, "--history")}
    found = len(gone & history)
    # Writes that never committed (frames after the last commit or a checksum break, an
    # interrupted transaction) are history too; anything else would be a false row.
    unwritten = {r for r in history - ever if str(r[1]).split(" ")[0] in ("never", "late", "crashed")}
    false_rows = len(history - ever - unwritten)
    equal = sorted(ours) == sorted(now) and len(ours) == len(now)
    print(f"| {name} | {len(now)} | {len(ours)} | {'yes' if equal else 'NO'} | {len(gone)} | {found} | {len(unwritten)} | {false_rows} |")
