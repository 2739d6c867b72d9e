// Deleted rows: what SQLite leaves of the rows it deletes (secure_delete off), carved
// back and compared with the rows as SQLite held them before the delete.
//
// Which deleted rows must come back is worked out here, independently of the engine:
// the cells of the table are located in the file before the delete, and a row is
// promised when the bytes of its cell still stand after it on a page the search reads
// (a leaf of the table or a freelist page): the whole cell, or all of it but the first
// four bytes (a freeblock header) where the record's serial types survived that.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/freelist.h"
#include "format3/sqlite_ver3.h"
#include "tests/support/damaged_copy.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

uint64_t BigEndian(const uint8_t* bytes, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

uint64_t Varint(const uint8_t* bytes, size_t& at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = bytes[at++];
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return value;
    }
    return (value << 8) | bytes[at++];
}

// Where a row's cell lay in the file, and the pages of its overflow chain.
struct CellPlace {
    uint32_t page = 0;
    uint32_t offset = 0;
    uint32_t prefix = 0;  // bytes of payload size and rowid before the record
    uint32_t size = 0;    // bytes in the page, overflow page number included
    std::vector<uint32_t> overflow;
};

// The cells of a sound table b-tree, by rowid (SQLite's rule for the part of a payload
// that stays in the page, written out again here).
class CellMap {
  public:
    CellMap(const Bytes& file, uint32_t pageSize, uint32_t root)
        : file_(file), pageSize_(pageSize) {
        Read(root);
    }
    std::map<int64_t, CellPlace> cells;
    std::set<uint32_t> leaves;

  private:
    const uint8_t* Page(uint32_t page) const { return file_.data() + size_t{page - 1} * pageSize_; }

    void Read(uint32_t page) {
        const uint8_t* bytes = Page(page);
        const uint8_t* header = bytes + (page == 1 ? 100 : 0);
        const auto count = static_cast<uint32_t>(BigEndian(header + 3, 2));
        if (header[0] == 5) {
            for (uint32_t i = 0; i < count; ++i)
                Read(
                    static_cast<uint32_t>(BigEndian(bytes + BigEndian(header + 12 + 2 * i, 2), 4)));
            Read(static_cast<uint32_t>(BigEndian(header + 8, 4)));
            return;
        }
        ASSERT_EQ(header[0], 13) << "page " << page;
        leaves.insert(page);
        const uint64_t usable = pageSize_, maxLocal = usable - 35;
        const uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
        for (uint32_t i = 0; i < count; ++i) {
            CellPlace place;
            place.page = page;
            place.offset = static_cast<uint32_t>(BigEndian(header + 8 + 2 * i, 2));
            size_t at = place.offset;
            const uint64_t payload = Varint(bytes, at);
            const auto rowid = static_cast<int64_t>(Varint(bytes, at));
            place.prefix = static_cast<uint32_t>(at - place.offset);
            const uint64_t spill = minLocal + (payload - minLocal) % (usable - 4);
            const uint64_t local = payload <= maxLocal ? payload
                                   : spill <= maxLocal ? spill
                                                       : minLocal;
            place.size = static_cast<uint32_t>(place.prefix + local + (local < payload ? 4 : 0));
            for (uint64_t left = payload - local,
                          next = local < payload ? BigEndian(bytes + at + local, 4) : 0;
                 left > 0 && next; left -= std::min(left, usable - 4)) {
                place.overflow.push_back(static_cast<uint32_t>(next));
                next = BigEndian(Page(static_cast<uint32_t>(next)), 4);
            }
            cells[rowid] = place;
        }
    }

    const Bytes& file_;
    uint32_t pageSize_;
};

struct Found {
    size_t deleted = 0;
    size_t promised = 0;
    size_t found = 0;
    size_t foundPromised = 0;
    size_t withRowid = 0;
};

// A table t made by SQLite, the rows deleted from it, and what the engine finds of them.
class Deletion {
  public:
    Deletion(const TempDir& dir, const std::string& name, const std::string& script,
             const std::string& deleteSql, const DatabaseOptions& options = {})
        : path_(dir.File(name + ".db")), pageSize_(static_cast<uint32_t>(options.pageSize)) {
        CreateDatabase(path_, script, options);
        before_ = ReadBytes(path_);
        const uint32_t root = static_cast<uint32_t>(std::stoul(
            QueryColumn(path_, "select rootpage from sqlite_master where name = 't'").at(0)));
        for (OwnedRow& row : QueryRows(path_, "select rowid, * from t")) {
            const int64_t rowid = row[0].integer;
            row.erase(row.begin());
            beforeRows_[rowid] = std::move(row);
        }
        // Debian's SQLite is built to overwrite what it deletes; the file must keep it.
        ExecuteSql(path_, "PRAGMA secure_delete=0;" + deleteSql);
        after_ = ReadBytes(path_);
        for (OwnedRow& row : QueryRows(path_, "select rowid, * from t")) {
            const int64_t rowid = row[0].integer;
            row.erase(row.begin());
            liveRows_[rowid] = std::move(row);
        }
        for (const auto& [rowid, row] : beforeRows_)
            if (!liveRows_.count(rowid)) deleted_[rowid] = row;
        original_ = std::make_unique<CellMap>(before_, pageSize_, root);
    }

    const std::string& path() const { return path_; }

    // Loads the deleted rows of t and checks each against the rows deleted: values exact
    // (a rowid alias without its rowid reads NULL), every promised row among them.
    Found Check(bool aliasFirst) {
        auto file = OpenForTest(path_);
        EXPECT_TRUE(file->scanned);
        Found result;
        result.deleted = deleted_.size();
        if (!file->engine()) return result;
        auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
        std::set<uint32_t> searched;
        for (const auto& page :
             engine.DeletedRowPages(engine.schema().tables()[TableIndex(engine, "t")]))
            searched.insert(page.page);
        const std::set<int64_t> promised = Promised(aliasFirst, searched);
        result.promised = promised.size();

        CollectingSink sink = LoadDeletedRows(*file, "t");
        std::set<int64_t> matched;
        for (size_t r = 0; r < sink.rows.size(); ++r) {
            const DeletedOrigin& origin = sink.origins[r];
            EXPECT_TRUE(origin.Deleted());
            const int64_t rowid =
                origin.rowidKnown ? sink.rowids[r] : Match(sink.rows[r], aliasFirst, matched);
            SCOPED_TRACE(DescribeOrigin(origin));
            auto deleted = deleted_.find(rowid);
            if (deleted == deleted_.end()) {
                ADD_FAILURE() << "not a deleted row: " << RowText(sink.rows[r])
                              << (origin.rowidKnown ? " rowid " + std::to_string(rowid) : "");
                continue;
            }
            EXPECT_TRUE(matched.insert(rowid).second) << "rowid " << rowid << " delivered twice";
            OwnedRow expected = deleted->second;
            if (aliasFirst && !origin.rowidKnown) expected[0] = OwnedValue();
            EXPECT_EQ(RowText(sink.rows[r]), RowText(expected));
            result.withRowid += origin.rowidKnown;
        }
        result.found = matched.size();
        for (int64_t rowid : promised) {
            result.foundPromised += matched.count(rowid);
            const CellPlace& place = original_->cells.at(rowid);
            EXPECT_TRUE(matched.count(rowid))
                << "rowid " << rowid << " stands in page " << place.page << " offset "
                << place.offset << " but was not found";
        }
        return result;
    }

  private:
    static std::string RowText(const OwnedRow& row) {
        std::string text;
        for (const OwnedValue& value : row) text += Describe(value) + "; ";
        return text;
    }

    // The deleted row whose values these are (the alias column aside), not yet matched.
    int64_t Match(const OwnedRow& row, bool aliasFirst, const std::set<int64_t>& matched) const {
        for (const auto& [rowid, values] : deleted_) {
            if (matched.count(rowid) || values.size() != row.size()) continue;
            bool same = true;
            for (size_t k = aliasFirst ? 1 : 0; k < row.size(); ++k)
                same = same && values[k] == row[k];
            if (same) return rowid;
        }
        return INT64_MIN;
    }

    bool Unchanged(uint32_t page, uint32_t from, uint32_t to) const {
        const size_t base = size_t{page - 1} * pageSize_;
        if (base + to > after_.size()) return false;
        return std::equal(before_.begin() + static_cast<long>(base + from),
                          before_.begin() + static_cast<long>(base + to),
                          after_.begin() + static_cast<long>(base + from));
    }

    std::set<int64_t> Promised(bool aliasFirst, const std::set<uint32_t>& searched) const {
        std::set<int64_t> promised;
        for (const auto& [rowid, row] : deleted_) {
            const CellPlace& place = original_->cells.at(rowid);
            if (!searched.count(place.page)) continue;
            bool chain = true;
            for (uint32_t page : place.overflow) chain = chain && Unchanged(page, 0, pageSize_);
            const bool whole = Unchanged(place.page, place.offset, place.offset + place.size);
            // Under a freeblock header: the header size and the first type are lost with a
            // 2-byte prefix, only the header size with a 3-byte one.
            const bool typesSurvive = place.prefix >= 3 || (place.prefix == 2 && aliasFirst);
            const bool covered =
                typesSurvive && Unchanged(place.page, place.offset + 4, place.offset + place.size);
            if (chain && (whole || covered)) promised.insert(rowid);
        }
        return promised;
    }

    std::string path_;
    uint32_t pageSize_;
    Bytes before_, after_;
    std::map<int64_t, OwnedRow> beforeRows_, liveRows_, deleted_;
    std::unique_ptr<CellMap> original_;
};

void Report(const std::string& name, const Found& found) {
    std::printf(
        "[ deleted  ] %s: %zu of %zu deleted rows found (%zu with their rowid); %zu of them still "
        "stood whole enough to promise, all found: %s\n",
        name.c_str(), found.found, found.deleted, found.withRowid, found.promised,
        found.foundPromised == found.promised ? "yes" : "no");
}

// Makes table t with script, deletes from it, and checks what comes back. least is how
// many of the deleted rows must still stand in the file, so that the fixture shows what
// it is about.
void ExpectDeletedRowsBack(const TempDir& dir, const std::string& label, const std::string& script,
                           const std::string& deletes, const DatabaseOptions& options,
                           bool aliasFirst, size_t least) {
    Deletion deletion(dir, "fixture", script, deletes, options);
    const Found found = deletion.Check(aliasFirst);
    Report(label, found);
    EXPECT_GE(found.promised, least);
}

std::string Rows(int count, const std::string& select) {
    return "with recursive c(i) as (select 1 union all select i + 1 from c where i < " +
           std::to_string(count) + ") insert into t select " + select + " from c;";
}

TEST(DeletedRows, FreeblocksOfALeafGiveBackTheRowsDeletedFromIt) {
    TempDir dir;
    // Scattered rows (one freeblock each), runs deleted upwards in one statement (each
    // cell freed below the last: stale headers inside one block) and downwards one by
    // one (each merged onto the block below it, written over nowhere).
    const std::string deletes =
        "delete from t where id in (3, 17, 40, 41, 42, 43, 90, 130, 131, 132, 199);"
        "delete from t where id = 63; delete from t where id = 62; delete from t where id = 61;";
    struct Case {
        const char* name;
        const char* schema;
        const char* select;
        bool aliasFirst;
        std::string encoding;
        size_t leastPromised;  // so that the fixture shows what it is about
    } cases[] = {
        {"rowid alias, UTF-8",
         "create table t(id integer primary key, name text, qty integer, price real)",
         "i, printf('name %d', i), i * 3, i / 4.0", true, "UTF-8", 14},
        {"rowid alias, UTF-16le",
         "create table t(id integer primary key, name text, qty integer, price real)",
         "i, printf('n\xC3\xA4me %d', i), i * 3, i / 4.0", true, "UTF-16le", 14},
        {"rowid alias, UTF-16be",
         "create table t(id integer primary key, name text, qty integer, price real)",
         "i, printf('n\xC3\xA4me %d', i), i * 3, i / 4.0", true, "UTF-16be", 14},
        // Columns that hold any kind: a text in a NUMERIC column is a value it keeps, not a
        // sign of stray bytes, even where a run's stale headers were rebuilt.
        {"rowid alias, untyped and NUMERIC columns holding text",
         "create table t(id integer primary key, a, n numeric, b)",
         "i, printf('value %d', i), 'n' || (i * 7), i % 5", true, "UTF-8", 14},
        // Without an alias the first serial type is lost where P and the rowid take a
        // byte each (rowids below 128): those rows are not promised.
        {"no rowid alias", "create table t(name text, qty integer, price real, id integer)",
         "printf('name %d', i), i * 3, i / 4.0, i", false, "UTF-8", 5},
        // A header of more than 127 bytes: its size takes two bytes, and with a 1-byte
        // rowid and a 2-byte P the second of them is all the freeblock header leaves.
        // Three rows fill a page: the deletes merge pages and overwrite half of them.
        {"150 columns", nullptr, nullptr, true, "UTF-8", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string schema = c.schema ? c.schema : "create table t(id integer primary key";
        std::string select = c.select ? c.select : "i";
        if (!c.schema) {
            for (int k = 0; k < 149; ++k) {
                schema += ", c" + std::to_string(k) + " integer";
                select += ", i + " + std::to_string(k);
            }
            schema += ")";
        }
        DatabaseOptions options;
        options.pageSize = 1024;
        options.encoding = c.encoding;
        ExpectDeletedRowsBack(dir, std::string("freeblocks, ") + c.name,
                              schema + ";" + Rows(200, select), deletes, options, c.aliasFirst,
                              c.leastPromised);
    }
}

// Rowids below 128 and small records: the freeblock header takes the payload size, the
// rowid, the header size and the first serial type. The first value's type comes back
// from the room the value takes, where one type fits; where several do (NULL, 0 and 1
// take no room) the value is marked, never guessed; and no reading that shifts the
// values by a byte is ever listed.
TEST(DeletedRows, ACoveredFirstSerialTypeComesBackFromTheRoomItsValueTakes) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* script;
        const char* deletes;
        // The rows that must come back, each as its values' descriptions; "?" for a value
        // that must be marked unknown (shown NULL, the row damaged).
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"a run of small records",
         "create table other(x integer, y text);"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200)"
         " insert into other select i, 'o' || i from c;",
         "delete from other where x between 10 and 13;",
         {{"int 10", "text 'o10'"},
          {"int 11", "text 'o11'"},
          {"int 12", "text 'o12'"},
          {"int 13", "text 'o13'"}}},
        {"NULL, 0 and 1 take no room",
         "create table other(x integer, y text);"
         "insert into other values (5, 'a'), (0, 'b'), (7, 'c'), (1, 'd'), (9, 'e'), (null, 'f'),"
         " (11, 'g');",
         "delete from other where y in ('b', 'd', 'f');",
         {{"?", "text 'b'"}, {"?", "text 'd'"}, {"?", "text 'f'"}}},
        {"a text first, reals and blobs after",
         "create table other(name text, r real, b blob);"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 40)"
         " insert into other select printf('name %d', i), i + 0.5, x'0102' from c;",
         "delete from other where r in (3.5, 4.5, 20.5);",
         {{"text 'name 3'", "real 3.5", "blob of 2 bytes"},
          {"text 'name 4'", "real 4.5", "blob of 2 bytes"},
          {"text 'name 20'", "real 20.5", "blob of 2 bytes"}}},
        {"a real first",
         "create table other(r real, n integer);"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 40)"
         " insert into other select i / 4.0, i * 1000 from c;",
         "delete from other where n in (5000, 6000, 7000);",
         {{"real 1.25", "int 5000"}, {"real 1.5", "int 6000"}, {"real 1.75", "int 7000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("covered.db");
        std::remove(path.c_str());
        CreateDatabase(path, c.script);
        ExecuteSql(path, std::string("PRAGMA secure_delete=0;") + c.deletes);
        auto file = OpenForTest(path);
        const CollectingSink found = LoadDeletedRows(*file, "other");
        std::multiset<std::vector<std::string>> shown, expected(c.rows.begin(), c.rows.end());
        for (size_t r = 0; r < found.rows.size(); ++r) {
            std::vector<std::string> row;
            for (const OwnedValue& value : found.rows[r]) row.push_back(Describe(value));
            // A value marked unknown shows NULL in a damaged row.
            if (found.damaged[r] && !row.empty() && row[0] == "NULL") row[0] = "?";
            shown.insert(row);
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST(DeletedRows, MostOfATableComesBackFromFreelistPages) {
    TempDir dir;
    DatabaseOptions options;
    options.pageSize = 1024;
    struct Case {
        const char* name;
        const char* script;
        const char* deletes;
        bool aliasFirst;
        size_t leastPromised;
    } cases[] = {
        // Row by row: emptied leaves go to the freelist with their cells under freeblock
        // headers, a few as trunks.
        {"rows deleted one by one",
         "create table t(id integer primary key, name text, qty integer);"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
         " insert into t select i, printf('name %d', i), i % 1000 from c;",
         "delete from t where id > 60;", true, 2900},
        // Without a WHERE clause SQLite frees every page of the table as it stands.
        {"the whole table at once",
         "create table t(name text, qty integer, note blob);"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 1500)"
         " insert into t select printf('name %d', i), i * 7, zeroblob(i % 9) from c;",
         "delete from t;", false, 1490},
        // Every page of a dropped table is freed as it stands; a table of the same shape
        // claims its rows, so here the shapes differ.
        {"a dropped table's neighbour keeps only its own",
         "create table t(id integer primary key, name text, qty integer);"
         "create table gone(a real, b real);"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000)"
         " insert into t select i, printf('name %d', i), i from c;"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000)"
         " insert into gone select i / 3.0, i / 7.0 from c;",
         "drop table gone; delete from t where id % 2 = 0;", true, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectDeletedRowsBack(dir, std::string("freelist, ") + c.name, c.script, c.deletes, options,
                              c.aliasFirst, c.leastPromised);
    }
}

TEST(DeletedRows, OverflowChainsAreReadFromTheFreelist) {
    TempDir dir;
    DatabaseOptions options;
    options.pageSize = 1024;
    // Texts and blobs of one to eight pages; every position of a text differs, so that a
    // chunk read out of place shows.
    ExpectDeletedRowsBack(
        dir, "overflow chains",
        "create table t(id integer primary key, body text, data blob);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 90)"
        " insert into t select i, (with recursive s(k, v) as (select 0, '' union all"
        " select k + 1, v || printf('%d.%04d,', i, k) from s where k < 60 + i * 9)"
        " select v from s where k = 60 + i * 9), randomblob(i * 11) from c;",
        "delete from t where id % 3 = 0 or id > 70;", options, true, 25);
}

// A deleted row's overflow pages, handed out again and freed once more, hold the bytes of
// the row that took them. Whichever of the two rows' cells still stands, no row comes back
// with bytes that are not its own: a chain is read only as far as each page fits its
// place in it and is no other found record's; the rest of a row is marked cut short.
TEST(DeletedRows, AChainPartlyTakenSinceGivesNoOtherRowsBytes) {
    TempDir dir;
    DatabaseOptions options;
    options.pageSize = 1024;
    // Blobs that keep 105 bytes in the leaf and fill one or three overflow pages. Row 1's
    // page becomes the freelist's trunk, so that row 3's pages are its leaves, handed out
    // again first to first. Row 100 goes to another leaf than theirs, whose cells stay as
    // they are.
    const std::string rows =
        "create table t(id integer primary key, data blob);"
        "insert into t values (1, randomblob(1120));"
        "with recursive c(i) as (select 2 union all select i + 1 from c where i < 30)"
        " insert into t select i, randomblob(3160) from c;";
    struct Case {
        const char* name;
        const char* taker;  // the row that takes row 3's pages, deleted again
        bool takerWhole;    // its chain is still read whole
    } cases[] = {
        // Takes the chain's first page as its last: the link it wrote there (none) ends
        // row 3's chain before it.
        {"one page taken", "insert into t values (100, randomblob(1160))", true},
        // Takes all three, links and all: the two chains meet, and neither is certain.
        {"every page taken", "insert into t values (100, randomblob(3200))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("taken.db");
        CreateDatabase(path, rows, options);
        std::map<int64_t, std::string> deleted;
        auto note = [&](const char* sql) {
            for (const OwnedRow& row : QueryRows(path, sql)) deleted[row[0].integer] = row[1].bytes;
        };
        note("select id, data from t where id in (1, 3)");
        ExecuteSql(path,
                   "PRAGMA secure_delete=0; delete from t where id = 1;"
                   "delete from t where id = 3;" +
                       std::string(c.taker));
        note("select id, data from t where id = 100");
        ExecuteSql(path, "PRAGMA secure_delete=0; delete from t where id = 100;");

        auto file = OpenForTest(path);
        ASSERT_TRUE(file->scanned);
        const CollectingSink found = LoadDeletedRows(*file, "t");
        std::map<int64_t, bool> whole;  // by the deleted row its bytes start
        for (size_t r = 0; r < found.rows.size(); ++r) {
            const DeletedOrigin& origin = found.origins[r];
            SCOPED_TRACE(DescribeOrigin(origin));
            ASSERT_EQ(found.rows[r].size(), 2u);
            const std::string& blob = found.rows[r][1].bytes;
            auto own = std::find_if(deleted.begin(), deleted.end(), [&](const auto& row) {
                return blob.size() >= 64 && row.second.starts_with(blob.substr(0, 64));
            });
            ASSERT_NE(own, deleted.end()) << "not a deleted row's start";
            // Its own bytes, all of them or, marked, as many as are certain.
            if (origin.localPartOnly)
                EXPECT_TRUE(own->second.starts_with(blob) && blob.size() < own->second.size())
                    << "row " << own->first << ": bytes not its own";
            else
                EXPECT_EQ(blob, own->second) << "row " << own->first;
            whole[own->first] = whole[own->first] || !origin.localPartOnly;
        }
        EXPECT_TRUE(whole.count(3)) << "row 3 was not found";
        EXPECT_FALSE(whole[3]) << "row 3's chain was taken";
        ASSERT_TRUE(whole.count(100)) << "row 100 was not found";
        EXPECT_EQ(whole[100], c.takerWhole);
    }
}

// Moving rows leaves copies of them behind: page splits and merges, and UPDATEs that
// make a row longer. A copy of a live row is never a deleted row; what a row held before
// an UPDATE is gone from the table, and comes back as it was. Another table's deleted
// rows on the freelist are its own.
TEST(DeletedRows, LiveRowsAndOtherTablesRowsNeverComeBack) {
    TempDir dir;
    DatabaseOptions options;
    options.pageSize = 1024;
    const std::string path = dir.File("moved.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, name text, qty integer);"
                   "create table other(code text, amount integer, ratio real);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000)"
                   " insert into t select (i * 7919) % 2003, printf('name %d', i), i from c;"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000)"
                   " insert into other select printf('code %d', i), i, i / 9.0 from c;",
                   options);
    std::set<std::vector<std::string>> live, former;
    auto key = [](const OwnedRow& row, bool withId) {
        std::vector<std::string> texts;
        for (size_t k = withId ? 0 : 1; k < row.size(); ++k) texts.push_back(Describe(row[k]));
        return texts;
    };
    for (const OwnedRow& row : QueryRows(path, "select * from t where id % 3 = 0"))
        former.insert(key(row, false));
    ExecuteSql(path,
               "PRAGMA secure_delete=0;"
               "update t set name = name || ' and a longer tail' where id % 3 = 0;"
               "delete from other where amount > 100;");
    for (const OwnedRow& row : QueryRows(path, "select * from t")) live.insert(key(row, true));

    auto file = OpenForTest(path);
    ASSERT_TRUE(file->scanned);
    const CollectingSink found = LoadDeletedRows(*file, "t");
    size_t formerFound = 0;
    for (size_t r = 0; r < found.rows.size(); ++r) {
        SCOPED_TRACE(DescribeOrigin(found.origins[r]));
        EXPECT_FALSE(live.count(key(found.rows[r], true))) << "a live row";
        const bool wasFormer = former.count(key(found.rows[r], false)) > 0;
        EXPECT_TRUE(wasFormer) << "neither a live row nor one before the update";
        formerFound += wasFormer;
    }
    std::printf("[ deleted  ] updates: %zu of %zu rows as they were before the update found\n",
                formerFound, former.size());
    EXPECT_GT(formerFound, 0u);
    // The fixture does leave copies of live rows behind: they were looked at and left out.
    EXPECT_NE(file->host.log.back().find("old copies of live rows left out"), std::string::npos)
        << file->host.log.back();
}

TEST(DeletedRows, AFileWithoutDeletionsHasNone) {
    TempDir dir;
    const std::string path = dir.File("sound.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, name text);"
                   "create table u(a, b);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 500)"
                   " insert into t select i, printf('name %d', i) from c;"
                   "insert into u values (1, 'x');");
    auto file = OpenForTest(path);
    for (const char* table : {"t", "u"})
        EXPECT_TRUE(LoadDeletedRows(*file, table).rows.empty()) << table;
    EXPECT_EQ(file->host.log.back(), "Table u: 0 deleted rows found");
}

void PutU16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// Damaged copies of a file with deleted rows in every kind of place: each must load
// without a crash or a hang, and what comes back still says where it was found.
TEST(DeletedRows, DamagedFilesEndWithoutCrashOrHang) {
    TempDir dir;
    DatabaseOptions options;
    options.pageSize = 512;
    Deletion deletion(
        dir, "damage",
        "create table t(id integer primary key, name text, qty integer, data blob);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 600)"
        " insert into t select i, printf('name %d', i), i, randomblob(i % 700) from c;",
        "delete from t where id % 4 = 0; delete from t where id > 400;", options);
    const Bytes sound = ReadBytes(deletion.path());
    const size_t pages = sound.size() / 512;

    NamedCopies copies;
    for (size_t page = 2; page <= pages; ++page) {
        Bytes zeroed = sound;
        std::fill(zeroed.begin() + static_cast<long>((page - 1) * 512),
                  zeroed.begin() + static_cast<long>(page * 512), 0);
        copies.emplace_back("page " + std::to_string(page) + " zeroed", std::move(zeroed));
        // A freeblock chain that loops back on itself, and one whose block runs off the page.
        const size_t base = (page - 1) * 512;
        const uint32_t first = static_cast<uint32_t>(BigEndian(sound.data() + base + 1, 2));
        if (sound[base] == 13 && first) {
            Bytes looped = sound;
            PutU16(looped, base + first, first);
            copies.emplace_back("page " + std::to_string(page) + " freeblock loop",
                                std::move(looped));
            Bytes huge = sound;
            PutU16(huge, base + first + 2, 0xFFFF);
            copies.emplace_back("page " + std::to_string(page) + " freeblock size",
                                std::move(huge));
        }
    }
    AddFlippedCopies(copies, sound, 512, 60, 20260117);
    ExpectDeletedRowsEndInPlace(copies, "t", pages, 512);
}

}  // namespace
}  // namespace pw::test
