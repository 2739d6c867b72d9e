#!/usr/bin/env bash
# Times "pagewright-cli rows FILE t" against "sqlite3 -readonly FILE 'select * from t'"
# on the 1,000,000-row table after an update of every tenth row and a delete of every
# 97th committed to its write-ahead log, each reading a copy of the same two files, best
# of 3 runs each, and prints the ratio.
#
#   bench/wal_rows_vs_sqlite.sh [ROWS]
#
# Builds Release into build/release unless PW_CLI names a pagewright-cli to use.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
source bench/common.sh

wal_db=build/bench/wal_rows_$rows.db
if [[ ! -f $wal_db-wal ]]; then
    python3 - "$db" "$wal_db" << 'PY'
import os, shutil, sqlite3, sys
source, target = sys.argv[1], sys.argv[2]
work = target + ".live"
for path in (work, work + "-wal", work + "-shm", target, target + "-wal"):
    if os.path.exists(path):
        os.remove(path)
shutil.copyfile(source, work)
con = sqlite3.connect(work, isolation_level=None)
con.execute("pragma journal_mode=wal")
con.execute("pragma wal_autocheckpoint=0")
con.execute("pragma secure_delete=off")
con.execute("pragma cache_size=-200000")
con.execute("begin")
con.execute("update t set qty = qty + 1, note = 'changed' where id % 10 = 0")
con.execute("delete from t where id % 97 = 0")
con.execute("commit")
# The log lives only while a connection holds the database: copy both files now.
shutil.copyfile(work, target)
shutil.copyfile(work + "-wal", target + "-wal")
con.close()
for path in (work, work + "-wal", work + "-shm"):
    if os.path.exists(path):
        os.remove(path)
PY
fi
theirs_copy=build/bench/wal_sqlite_copy.db
cp "$wal_db" "$theirs_copy"
cp "$wal_db-wal" "$theirs_copy-wal"
rm -f "$theirs_copy-shm"
echo "log: $wal_db-wal, $(stat -c %s "$wal_db-wal") bytes"
echo "rows: $("$cli" rows "$wal_db" t 2> /dev/null | tail -n +2 | wc -l) (pagewright-cli)," \
    "$(sqlite3 -readonly "$theirs_copy" 'select count(*) from t') (sqlite3)"

ours=$(best_of_3 "'$cli' rows '$wal_db' t")
theirs=$(best_of_3 "sqlite3 -readonly '$theirs_copy' 'select * from t'")
echo "pagewright-cli rows (through the WAL): ${ours} ms"
echo "sqlite3 -readonly select * from t:     ${theirs} ms"
ratio "$ours" "$theirs" 1
