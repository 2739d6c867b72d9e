#!/usr/bin/env bash
# The desktop program's grid on the rows benchmark's table: time and peak memory to
# open the file, load the table into the grid through the real window (offscreen) and
# scroll it from top to bottom, next to "sqlite3 FILE 'select * from t' > /dev/null".
#
#   bench/grid_bench.sh [ROWS...]        (default: 1000000 10000000)
#
# PW_BENCH_RUNS sets how many times the window's run is repeated (default 1: the scroll
# takes minutes).
# Builds Release with the benchmarks into build/bench-release. The databases are made
# with SQLite (bench/make_rows_db.py) in build/bench/ and kept.
set -euo pipefail
cd "$(dirname "$0")/.."

counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(1000000 10000000)
cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPW_BUILD_TESTS=OFF \
    -DPW_BUILD_UI=ON -DPW_BUILD_BENCH=ON > /dev/null
cmake --build build/bench-release -j "${PW_JOBS:-2}" --target grid_load_bench > build/bench-release/build.log \
    || { tail -n 30 build/bench-release/build.log >&2; exit 1; }
bench=build/bench-release/bench/grid_load_bench
command -v sqlite3 > /dev/null || { echo "sqlite3 is not installed" >&2; exit 1; }

# "ms kB": wall time and peak resident memory of one run, output to /dev/null.
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o build/bench/time.out "$@" > /dev/null 2> /dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(cat build/bench/time.out)"
}

mkdir -p build/bench
for rows in "${counts[@]}"; do
    db=build/bench/rows_$rows.db
    [[ -f $db ]] || python3 bench/make_rows_db.py "$db" "$rows"
    echo "== $rows rows: $db, $(stat -c %s "$db") bytes"
    cat "$db" > /dev/null  # both start with the file in the page cache
    best=0 best_kb=0
    for _ in 1 2 3; do
        read -r ms kb < <(measure sqlite3 "$db" "select * from t")
        if ((best == 0 || ms < best)); then best=$ms best_kb=$kb; fi
    done
    echo "sqlite3 select * from t: ${best} ms, peak RSS ${best_kb} kB (best of 3)"
    for ((run = 0; run < ${PW_BENCH_RUNS:-1}; ++run)); do
        echo "pagewright grid: $("$bench" "$db" t 2> /dev/null)"
    done
done
