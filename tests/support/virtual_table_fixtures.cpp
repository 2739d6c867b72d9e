/*
 * Holds a single SQL script that builds the full-text and r-tree tables of the fixture database in
 * one pass.
 */
#include "tests/support/virtual_table_fixtures.h"

namespace pw::test {

// With secure_delete off, the content of deleted rows stays in their pages. The 'rebuild' inserts
// fill the external-content indexes from source, and outer5 is keyed on source.key rather than id.
// In many, row i spans i × 0.37 to i × 0.37 + (i % 13), so row 14 spans 5.18 to 6.18. Deleting the
// ids divisible by 17 removes 117 of the 2,000 rows and leaves 1,883. grid holds both extremes of
// a 32-bit integer.
const char* const kVirtualTables = R"sql(
    PRAGMA secure_delete = OFF;
    CREATE VIRTUAL TABLE notes3 USING fts3(title, body);
    INSERT INTO notes3(docid, title, body) VALUES (4, 'first', 'hello world'),
        (9, 'Ünïcødé ☃', NULL), (12, 42, 2.5), (20, x'00ff', '');
    DELETE FROM notes3 WHERE docid = 9;
    CREATE VIRTUAL TABLE notes4 USING fts4(a, "b c", notindexed="b c", prefix="2,3",
                                           languageid="lang");
    INSERT INTO notes4(docid, a, "b c", lang) VALUES (1, 'alpha beta', 'gamma', 0),
        (7, NULL, 'delta', 3), (8, 'alpha', 'x', 3);
    CREATE VIRTUAL TABLE notes5 USING fts5(subject, body UNINDEXED, prefix='2 3',
                                           tokenize='porter ascii');
    INSERT INTO notes5(rowid, subject, body) VALUES (3, 'running fast', 'x'), (8, 'walk', 1e100);
    CREATE VIRTUAL TABLE blind5 USING fts5(a, b, content='');
    INSERT INTO blind5(rowid, a, b) VALUES (5, 'p q', 'r'), (6, 's', 't');
    CREATE TABLE source (id INTEGER PRIMARY KEY, key INTEGER, x, y);
    INSERT INTO source VALUES (1, 100, 'a b', 'c'), (5, 500, 'd', NULL), (6, 600, 'e', 'f');
    CREATE VIRTUAL TABLE outer4 USING fts4(content='source', x, y);
    INSERT INTO outer4(outer4) VALUES ('rebuild');
    CREATE VIRTUAL TABLE outer5 USING fts5(y, x, content='source', content_rowid='key');
    INSERT INTO outer5(outer5) VALUES ('rebuild');
    CREATE VIRTUAL TABLE boxes USING rtree(id, minX, maxX, minY, maxY, +label, +extra);
    INSERT INTO boxes VALUES (1, 0.1, 0.2, -3, 4, 'one', x'01'), (2, -1e30, 1e30, 0, 0, NULL, 2.5);
    CREATE VIRTUAL TABLE cubes USING rtree(id, x0, x1, y0, y1, z0, z1);
    INSERT INTO cubes VALUES (7, 1, 2, 3, 4, 5, 6.75), (8, -0.0, 0, 1.0e-7, 3.3, 8, 9);
    CREATE VIRTUAL TABLE grid USING rtree_i32(id, x0, x1, y0, y1);
    INSERT INTO grid VALUES (1, -2147483648, 2147483647, 0, 5), (2, 3, 4, 5, 6);
    CREATE VIRTUAL TABLE many USING rtree(id, a, b);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
        INSERT INTO many SELECT i, i * 0.37, i * 0.37 + (i % 13) FROM n;
    DELETE FROM many WHERE id % 17 = 0;
)sql";

}  // namespace pw::test
