#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include "core/recording_host.h"
#include "tests/support/files.h"
#include "tests/support/format2_fixtures.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"
#include "writer/repaired_path.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

const char* kSource = R"sql(
    CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL, age INT, score REAL, photo BLOB);
    INSERT INTO people VALUES (1, 'alice', 31, 1.5, x'00ff10'), (2, 'O''Brien', NULL, 0.1, NULL),
                              (5, '', -7, -0.0, x''), (9, 'Ünïcødé ☃', 9223372036854775807, 1e300, NULL);
    CREATE TABLE "odd ""name"" select" ([from] TEXT, "a b" INTEGER, `group`);
    INSERT INTO "odd ""name"" select" VALUES ('x', 1, 2.5), (NULL, NULL, NULL);
    CREATE TABLE plain (a, b);
    INSERT INTO plain(rowid, a, b) VALUES (10, 'ten', 10), (3, 'three', 3.25), (-4, x'01', NULL);
    CREATE TABLE keyed (k TEXT PRIMARY KEY, v) WITHOUT ROWID;
    INSERT INTO keyed VALUES ('b', 1), ('a', x'00'), ('Ünïcødé', NULL);
    CREATE INDEX people_name ON people(name, age);
    CREATE UNIQUE INDEX "odd index" ON "odd ""name"" select"([from]);
    CREATE VIEW adults AS SELECT name FROM people WHERE age >= 18;
    CREATE TRIGGER people_log AFTER DELETE ON people BEGIN SELECT 1; END;
)sql";

std::vector<std::string> SchemaNames(const std::string& path) {
    return QueryColumn(
        path,
        "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1");
}

// A name as an SQL identifier, written here rather than by the code under test.
std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Every table of source equals the same table of copy, values, types and rowids.
void ExpectSameTables(const std::string& source, const std::string& copy) {
    for (const std::string& name :
         QueryColumn(source, "SELECT name FROM sqlite_master WHERE type='table'")) {
        SCOPED_TRACE(name);
        const std::string quoted = Quoted(name);
        std::string literal = "'";
        for (char c : name) literal += c == '\'' ? std::string("''") : std::string(1, c);
        literal += "'";
        bool withoutRowid =
            !QueryRows(source,
                       "SELECT 1 FROM pragma_table_list WHERE name=" + literal + " AND wr=1")
                 .empty();
        // A WITHOUT ROWID table has no rowid to line the rows up by: every column does.
        std::string byEveryColumn = "1";
        const int columns = std::stoi(
            QueryColumn(source, "SELECT count(*) FROM pragma_table_info(" + literal + ")")[0]);
        for (int c = 2; c <= columns; ++c) byEveryColumn += ", " + std::to_string(c);
        std::string select = withoutRowid ? "SELECT * FROM " + quoted + " ORDER BY " + byEveryColumn
                                          : "SELECT rowid, * FROM " + quoted + " ORDER BY rowid";
        EXPECT_EQ(
            QueryRows(copy, "SELECT 1 FROM pragma_table_list WHERE name=" + literal + " AND wr=1")
                .empty(),
            !withoutRowid);
        std::vector<OwnedRow> expected = QueryRows(source, select),
                              actual = QueryRows(copy, select);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(actual[r].size(), expected[r].size());
            for (size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(actual[r][c] == expected[r][c])
                    << "row " << r << " column " << c << ": " << Describe(actual[r][c]) << " vs "
                    << Describe(expected[r][c]);
        }
    }
}

std::string IntegrityCheck(const std::string& path) {
    return QueryColumn(path, "PRAGMA integrity_check")[0];
}

TEST(RepairedDatabase, RoundTripOfSoundFilesInEveryEncoding) {
    TempDir dir;
    for (std::string encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        std::string source = dir.File("source.db");
        CreateDatabase(source, kSource, {1024, encoding});
        auto file = OpenForTest(source);
        ASSERT_TRUE(Repair(*file));
        const RepairReport& report = file->engine()->repairReport;
        std::string output = BuildRepairedPath(source);
        EXPECT_EQ(report.outputPath, output);
        EXPECT_TRUE(report.completed);
        EXPECT_EQ(IntegrityCheck(output), "ok");
        EXPECT_EQ(QueryColumn(output, "PRAGMA encoding")[0], encoding);
        EXPECT_EQ(SchemaNames(output), SchemaNames(source));
        std::vector<std::string> tables;
        for (const auto& table : report.tables)
            tables.push_back(table.name + ":" + std::to_string(table.rowsWritten));
        // Tables go in tree order, which a UTF-16 file lists backwards.
        std::sort(tables.begin(), tables.end());
        EXPECT_EQ(tables, (std::vector<std::string>{"keyed:3", "odd \"name\" select:2", "people:4",
                                                    "plain:3"}));
        ExpectSameTables(source, output);
        EXPECT_FALSE(fs::exists(output + ".partial"));
        fs::remove(output);
    }
}

// A WITHOUT ROWID table comes back WITHOUT ROWID with the same rows, among them rows
// that the source keeps in interior cells and over overflow chains.
TEST(RepairedDatabase, WithoutRowidTablesKeepTheirRowsAndTheirKind) {
    TempDir dir;
    std::string source = dir.File("keyed.db");
    CreateDatabase(
        source,
        "CREATE TABLE w(note, r REAL, b TEXT, a INTEGER, PRIMARY KEY(a, b)) WITHOUT ROWID;"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 600)"
        " INSERT INTO w SELECT printf('%.*c', (i * 37) % 900, 'n'), i % 3, 'b' || (i % 7),"
        " (i * 13) % 101 - 50 FROM c;"
        "CREATE TABLE d(k TEXT COLLATE NOCASE PRIMARY KEY DESC, v) WITHOUT ROWID;"
        "INSERT INTO d VALUES ('b', 1), ('A', 2), ('c', NULL);",
        {512});
    auto file = OpenForTest(source);
    ASSERT_TRUE(Repair(*file));
    std::string output = BuildRepairedPath(source);
    EXPECT_EQ(IntegrityCheck(output), "ok");
    std::vector<std::string> tables;
    for (const auto& table : file->engine()->repairReport.tables)
        tables.push_back(table.name + ":" + std::to_string(table.rowsWritten) + "/" +
                         std::to_string(table.rowsFailed));
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"d:3/0", "w:600/0"}));
    const auto& log = file->host.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "Table w contain 600 rows"), log.end());
    ExpectSameTables(source, output);
}

TEST(RepairedDatabase, Format2FilesBecomeFormat3DatabasesWithTheSameRows) {
    TempDir dir;
    for (const char* fixture : {"basic", "overflow", "many"}) {
        SCOPED_TRACE(fixture);
        std::string source = dir.File(std::string(fixture) + ".db");
        fs::copy_file(Format2Fixture(fixture), source);
        ExpectedFile expected = ReadExpected(fixture);
        auto file = OpenForTest(source);
        ASSERT_TRUE(Repair(*file));
        std::string output = BuildRepairedPath(source);
        EXPECT_EQ(IntegrityCheck(output), "ok");
        for (const ExpectedTable& table : expected.tables) {
            std::vector<OwnedRow> rows = QueryRows(
                output, "SELECT CAST(rowid AS TEXT), * FROM \"" + table.name + "\" ORDER BY rowid");
            ASSERT_EQ(rows.size(), table.rows.size()) << table.name;
            for (size_t r = 0; r < rows.size(); ++r) {
                for (size_t c = 0; c < table.rows[r].size(); ++c) {
                    const OwnedValue& value = rows[r][c + 1];
                    if (!table.rows[r][c]) {
                        EXPECT_EQ(value.kind, ValueKind::Null);
                        continue;
                    }
                    std::string text =
                        value.kind == ValueKind::Integer ? std::to_string(value.integer)
                        : value.kind == ValueKind::Real
                            ? QueryColumn(output, "SELECT CAST(" + std::to_string(value.real) +
                                                      " AS TEXT)")[0]
                            : value.bytes;
                    if (value.kind == ValueKind::Real) {
                        EXPECT_DOUBLE_EQ(value.real, std::stod(*table.rows[r][c]));
                    } else {
                        EXPECT_EQ(text, *table.rows[r][c])
                            << table.name << " row " << r << " column " << c;
                    }
                }
            }
        }
        for (const std::string& index : expected.indexes)
            EXPECT_EQ(
                QueryColumn(output,
                            "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='" +
                                index + "'")[0],
                "1");
        for (const std::string& view : expected.views)
            EXPECT_EQ(
                QueryColumn(output,
                            "SELECT count(*) FROM sqlite_master WHERE type='view' AND name='" +
                                view + "'")[0],
                "1");
    }
}

TEST(RepairedDatabase, AnExistingOutputIsReplacedOnlyWhenTheUserSaysYes) {
    TempDir dir;
    std::string source = dir.File("app.db");
    CreateDatabase(source, kSource);
    std::string output = BuildRepairedPath(source);
    WriteBytes(output, Bytes{'o', 'l', 'd'});

    auto file = OpenForTest(source);
    file->host.questionAnswer = MessageAnswer::No;
    size_t logBefore = file->host.log.size();
    EXPECT_FALSE(Repair(*file));
    EXPECT_TRUE(file->engine()->repairReport.declined);
    EXPECT_EQ(ReadBytes(output), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(file->host.messages.back().text,
              "The Database File " + output +
                  " Already exist.\n Exisitng file will be Deleted. Do you want to Continue ?");
    // The format 3 build counts before it asks; nothing is logged after the answer.
    EXPECT_EQ(std::vector<std::string>(file->host.log.begin() + static_cast<long>(logBefore),
                                       file->host.log.end()),
              (std::vector<std::string>{"Creating Database", "Database have total 12 Entries"}));

    file->host.questionAnswer = MessageAnswer::Yes;
    EXPECT_TRUE(Repair(*file));
    EXPECT_EQ(IntegrityCheck(output), "ok");
    ExpectSameTables(source, output);
}

// The build asks nothing: the request says whether an existing output may go, and the
// build keeps to it, whatever the host would answer.
TEST(RepairedDatabase, TheRequestAloneDecidesWhetherAnExistingOutputIsReplaced) {
    TempDir dir;
    const std::string source = dir.File("app.db");
    CreateDatabase(source, kSource);
    const std::string output = dir.File("out.db");
    WriteBytes(output, Bytes{'o', 'l', 'd'});
    auto file = OpenForTest(source);
    file->host.questionAnswer = MessageAnswer::Yes;
    const size_t boxes = file->host.messages.size();

    RepairRequest request = file->host.EveryObject();
    request.outputPath = output;
    EXPECT_FALSE(file->engine()->BuildRepairedDatabase(request));
    EXPECT_TRUE(file->engine()->repairReport.declined);
    EXPECT_EQ(ReadBytes(output), (Bytes{'o', 'l', 'd'}));

    request.replaceExisting = true;
    file->host.questionAnswer = MessageAnswer::No;
    ASSERT_TRUE(file->engine()->BuildRepairedDatabase(request));
    EXPECT_TRUE(file->engine()->repairReport.completed);
    ExpectSameTables(source, output);
    EXPECT_EQ(file->host.messages.size(), boxes) << "the build showed a box";
}

// The request's tables go in in its order, each once per listing; a position that names
// no table is passed over.
TEST(RepairedDatabase, TablesGoInInTheRequestsOrder) {
    TempDir dir;
    const std::string source = dir.File("app.db");
    CreateDatabase(source, kSource);
    auto file = OpenForTest(source);
    const sqlite_base& engine = *file->engine();
    RepairRequest request;
    request.outputPath = dir.File("out.db");
    request.Objects(ObjectKind::Table) = {static_cast<int64_t>(TableIndex(engine, "plain")), 99, -1,
                                          static_cast<int64_t>(TableIndex(engine, "people"))};
    request.Objects(ObjectKind::View) = {0};
    ASSERT_TRUE(file->engine()->BuildRepairedDatabase(request));
    std::vector<std::string> written;
    for (const RepairReport::Table& table : engine.repairReport.tables)
        written.push_back(table.name + ":" + std::to_string(table.rowsWritten));
    EXPECT_EQ(written, (std::vector<std::string>{"plain:3", "people:4"}));
    EXPECT_EQ(SchemaNames(request.outputPath),
              (std::vector<std::string>{"table people", "table plain", "view adults"}));
}

// Tables of a few shapes: a rowid alias over a tree three levels deep at 512-byte pages,
// plain rowids with texts on overflow chains, and blobs on long chains. The columns have
// no declared type, so SQLite stores every value as it is bound: a damaged value that
// looks like a number is not turned into one on the way in.
const char* kDamageSource = R"sql(
    CREATE TABLE items (id INTEGER PRIMARY KEY, name, qty, price);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
    INSERT INTO items SELECT i, printf('item %05d', i), i % 17, i / 4.0 FROM n;
    CREATE TABLE notes (k, body);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
    INSERT INTO notes(rowid, k, body) SELECT i * 3, 'note ' || i, printf('%.*c', 40 + i * 53, 'a') FROM n;
    CREATE TABLE blobs (id INTEGER PRIMARY KEY, data);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
    INSERT INTO blobs SELECT i, CAST(printf('%.*c', 500 * i, char(64 + i)) AS BLOB) FROM n;
    CREATE INDEX items_name ON items(name);
    CREATE VIEW cheap AS SELECT * FROM items WHERE price < 2;
)sql";

// What a table of the rebuilt database must hold after a load delivered rows: each row
// with its rowid, in rowid order. The build inserts in load order, so of rows that share
// a rowid the first goes in and the others are refused (counted in refused). SQLite
// stores no NaN: a NaN real goes in as NULL.
std::vector<OwnedRow> RowsTheBuildKeeps(const CollectingSink& load, uint64_t& refused) {
    std::map<int64_t, OwnedRow> kept;
    refused = 0;
    for (size_t r = 0; r < load.rows.size(); ++r) {
        OwnedRow row{OwnedValue{ValueKind::Integer, load.rowids[r], 0, {}}};
        for (OwnedValue value : load.rows[r]) {
            if (value.kind == ValueKind::Real && std::isnan(value.real)) value = OwnedValue{};
            row.push_back(value);
        }
        if (!kept.emplace(load.rowids[r], std::move(row)).second) ++refused;
    }
    std::vector<OwnedRow> rows;
    for (auto& [rowid, row] : kept) rows.push_back(std::move(row));
    return rows;
}

// Builds the rebuilt database of a damaged copy and checks that SQLite finds it sound
// and that each table holds exactly the rows the grid's load of it delivers.
void ExpectRebuiltHoldsTheLoadedRows(const std::string& damaged, const std::string& output) {
    auto file = OpenForTest(damaged);
    ASSERT_NE(file->engine(), nullptr);
    file->host.questionAnswer = MessageAnswer::Yes;
    ASSERT_TRUE(Repair(*file, output));
    const RepairReport& report = file->engine()->repairReport;
    if (!report.completed) return;  // nothing was checked: no table was found
    EXPECT_EQ(IntegrityCheck(output), "ok");
    for (const RepairReport::Table& table : report.tables) {
        SCOPED_TRACE(table.name);
        if (!table.created) continue;
        uint64_t refused = 0;
        std::vector<OwnedRow> expected = RowsTheBuildKeeps(LoadTable(*file, table.name), refused);
        std::vector<OwnedRow> actual =
            QueryRows(output, "SELECT rowid, * FROM " + Quoted(table.name) + " ORDER BY rowid");
        EXPECT_EQ(table.rowsWritten, expected.size());
        EXPECT_EQ(table.rowsFailed, refused);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
            for (size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(actual[r][c] == expected[r][c])
                    << "row " << r << " column " << c << ": " << Describe(actual[r][c]) << " vs "
                    << Describe(expected[r][c]);
        }
    }
}

TEST(RepairedDatabase, DamagedFilesGiveSoundDatabasesWithTheRowsTheGridShows) {
    TempDir dir;
    const std::string sound = dir.File("sound.db");
    CreateDatabase(sound, kDamageSource, {512});
    const Bytes bytes = ReadBytes(sound);
    // Where the damage goes, from SQLite's own map of the file's pages.
    auto page = [&](const std::string& where) {
        return std::stoul(
            QueryColumn(sound, "SELECT pageno FROM dbstat WHERE " + where + " LIMIT 1")[0]);
    };
    auto zeroed = [&](unsigned long number) {
        Bytes copy = bytes;
        std::fill(copy.begin() + static_cast<long>((number - 1) * 512),
                  copy.begin() + static_cast<long>(number * 512), 0);
        return copy;
    };
    std::vector<std::pair<std::string, Bytes>> copies = {
        {"a zeroed leaf", zeroed(page("name='items' AND pagetype='leaf' AND path LIKE '/001/%'"))},
        {"a zeroed interior page below the root",
         zeroed(page("name='items' AND pagetype='internal' AND path <> '/'"))},
        {"a zeroed overflow page", zeroed(page("name='notes' AND pagetype='overflow'"))},
        {"a zeroed table root", zeroed(page("name='blobs' AND path='/'"))},
        {"cut inside a page of items",
         Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 4 + 100))},
        {"cut inside a page of blobs",
         Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 3 / 4 + 100))},
    };
    // Flips anywhere past the file header, the schema's records included.
    std::mt19937 random(20240611);
    for (int copy = 0; copy < 40; ++copy) {
        Bytes flipped = bytes;
        for (uint32_t f = 1 + random() % 8; f > 0; --f)
            flipped[100 + random() % (flipped.size() - 100)] ^=
                static_cast<uint8_t>(1 + random() % 255);
        copies.emplace_back("byte flips, copy " + std::to_string(copy), std::move(flipped));
    }
    for (const auto& [what, damaged] : copies) {
        SCOPED_TRACE(what);
        const std::string path = dir.File("damaged.db"), output = dir.File("rebuilt.db");
        WriteBytes(path, damaged);
        ExpectRebuiltHoldsTheLoadedRows(path, output);
    }
}

// A stop ends the build at once and keeps nothing of it: not the rows of the table being
// written (they are only those before the stop), not a temporary file, and not a change
// to an existing output. Progress positions count the rows written (1 to the total),
// then the objects.
TEST(RepairedDatabase, AStoppedBuildWritesNothingAndReplacesNothing) {
    TempDir dir;
    const std::string format3 = dir.File("app.db");
    CreateDatabase(format3, kSource);
    const std::string format2 = dir.File("basic.db");
    fs::copy_file(Format2Fixture("basic"), format2);
    const struct {
        std::string source;
        uint64_t rows;
    } sources[] = {{format3, 12}, {format2, 5}};
    const Bytes old{'o', 'l', 'd'};
    const std::string output = dir.File("out.db");

    for (const auto& [source, rows] : sources) {
        // 0: before the build starts; 2: inside the first table; rows: at the last row;
        // rows + 1: at the first object.
        for (uint64_t stopAt : {uint64_t{0}, uint64_t{2}, rows, rows + 1}) {
            for (bool existing : {false, true}) {
                SCOPED_TRACE(source + " stopped at " + std::to_string(stopAt) +
                             (existing ? " over an existing output" : ""));
                fs::remove(output);
                if (existing) WriteBytes(output, old);
                auto file = OpenForTest(source);
                RecordingHost& host = file->host;
                host.questionAnswer = MessageAnswer::Yes;
                host.m_bStopRequested = stopAt == 0;
                uint64_t positionsAfterStop = 0;
                host.onProgressPosition = [&](uint64_t position) {
                    if (host.StopRequested()) ++positionsAfterStop;
                    if (position == stopAt) host.m_bStopRequested = true;
                };

                EXPECT_FALSE(Repair(*file, output));
                const RepairReport& report = file->engine()->repairReport;
                EXPECT_TRUE(report.stopped);
                EXPECT_FALSE(report.completed);
                EXPECT_EQ(positionsAfterStop, 0u) << "the build went on after the stop";
                EXPECT_EQ(host.log.back(), "Build stopped: nothing was written to " + output +
                                               " and no file was replaced");
                EXPECT_EQ(fs::exists(output), existing);
                if (existing) {
                    EXPECT_EQ(ReadBytes(output), old);
                }
                EXPECT_FALSE(fs::exists(output + ".partial"));
                EXPECT_FALSE(file->engine()->writeRows)
                    << "a grid load after the stop would show no progress";

                // The stop belongs to that build only: the next one is whole.
                host.m_bStopRequested = false;
                host.onProgressPosition = nullptr;
                ASSERT_TRUE(Repair(*file, output));
                EXPECT_TRUE(file->engine()->repairReport.completed);
                EXPECT_EQ(file->engine()->repairReport.RowsWritten(), rows);
                EXPECT_EQ(IntegrityCheck(output), "ok");
            }
        }
    }
}

// An output that cannot be written fails early (the folder) or at the end (the rename),
// and either way the user is told why and no success is reported; whatever stood at the
// output's path stays as it was, and no temporary file is left.
TEST(RepairedDatabase, AnOutputThatCannotBeWrittenGivesAMessageAndNoSuccess) {
    TempDir dir;
    std::string source = dir.File("app.db");
    CreateDatabase(source, kSource);
    WriteBytes(dir.File("plain file"), Bytes{'f'});
    fs::create_directories(dir.File("taken/by a folder"));
    fs::create_directory(dir.File("locked"));
    ::chmod(dir.File("locked").c_str(), 0500);
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::string output;
        bool applies;
    } cases[] = {
        {"a folder that does not exist", dir.File("no/such/folder/out.db"), true},
        {"a folder that is a regular file", dir.File("plain file/out.db"), true},
        {"a name a folder holds", dir.File("taken"), true},
        // Root writes into read-only folders; the cases above fail for everyone.
        {"a read-only folder", dir.File("locked/out.db"), !root},
    };
    for (const auto& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.what);
        auto file = OpenForTest(source);
        file->host.questionAnswer = MessageAnswer::Yes;
        const bool existed = fs::exists(c.output);
        EXPECT_FALSE(Repair(*file, c.output));
        const RepairReport& report = file->engine()->repairReport;
        EXPECT_FALSE(report.completed);
        EXPECT_FALSE(report.error.empty());
        ASSERT_FALSE(file->host.messages.empty());
        EXPECT_EQ(
            file->host.messages.back().text,
            "The repaired database could not be written to " + c.output + ": " + report.error);
        EXPECT_EQ(file->host.log.back(), "Error: " + report.error);
        EXPECT_EQ(fs::exists(c.output), existed);
        EXPECT_FALSE(fs::exists(c.output + ".partial"));
    }
    EXPECT_TRUE(fs::exists(dir.File("taken/by a folder")));
    ::chmod(dir.File("locked").c_str(), 0700);
}

TEST(RepairedDatabase, NeverOverTheSource) {
    TempDir dir;
    std::string source = dir.File("app.db");
    CreateDatabase(source, kSource);
    const Bytes before = ReadBytes(source);
    auto file = OpenForTest(source);
    file->host.questionAnswer = MessageAnswer::Yes;
    EXPECT_FALSE(Repair(*file, source));
    EXPECT_EQ(file->engine()->repairReport.error,
              "the output would replace the file being recovered");
    EXPECT_EQ(ReadBytes(source), before);
}

TEST(RepairedDatabase, OnlyCheckedObjectsAndNothingWhenNothingIsChecked) {
    TempDir dir;
    std::string source = dir.File("app.db");
    CreateDatabase(source, kSource);
    auto file = OpenForTest(source);
    ObjectTree& tree = file->host.tree;
    for (ObjectKind kind :
         {ObjectKind::Table, ObjectKind::Index, ObjectKind::View, ObjectKind::Trigger})
        tree.SetChecked(file->host.GroupItem(kind), false);
    // The window's request: the checked items of each group, in tree order.
    auto checked = [&] {
        RepairRequest request;
        for (int kind = 0; kind < kObjectKinds; ++kind)
            request.objects[kind] = file->host.CheckedItemData(static_cast<ObjectKind>(kind));
        return request;
    };
    EXPECT_TRUE(file->engine()->BuildRepairedDatabase(checked()));
    EXPECT_FALSE(fs::exists(BuildRepairedPath(source)));
    const std::vector<std::string> tail(file->host.log.end() - 4, file->host.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Database Table created successfully",
                                              "Database Index schema created successfully",
                                              "Database views created successfully",
                                              "Database Triggers created successfully"}));

    tree.SetChecked(tree.Children(file->host.GroupItem(ObjectKind::Table))[2], true);  // plain
    tree.SetChecked(tree.Children(file->host.GroupItem(ObjectKind::View))[0], true);
    EXPECT_TRUE(file->engine()->BuildRepairedDatabase(checked()));
    EXPECT_EQ(SchemaNames(BuildRepairedPath(source)),
              (std::vector<std::string>{"table plain", "view adults"}));
}

// Deleted rows go into a table of their own, only when asked, and only for a table that
// has some: the table's columns without their constraints (deleted rows may break what
// the live ones keep), the rows numbered afresh, values as found.
TEST(RepairedDatabase, DeletedRowsGoToATableOfTheirOwnWhenAsked) {
    TempDir dir;
    std::string source = dir.File("shop.db");
    CreateDatabase(
        source,
        "create table items(id integer primary key, name text unique not null,"
        " qty integer check (qty >= 0), total integer generated always as (qty * 2) virtual);"
        "create table items_deleted(note);"
        "create table kept(a, b); insert into kept values (1, 2);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 400)"
        " insert into items(id, name, qty) select i, printf('item %d', i), i from c;",
        {1024});
    ExecuteSql(source, "PRAGMA secure_delete=0; delete from items where id % 3 = 0 or id > 300;");
    const std::vector<std::string> sourceSchema = SchemaNames(source);

    auto file = OpenForTest(source);
    const CollectingSink deleted = LoadDeletedRows(*file, "items");
    ASSERT_GT(deleted.rows.size(), 150u);
    ASSERT_TRUE(Repair(*file, dir.File("plain.db")));
    EXPECT_EQ(SchemaNames(dir.File("plain.db")), sourceSchema);

    const std::string output = dir.File("with_deleted.db");
    ASSERT_TRUE(Repair(*file, output, true));
    EXPECT_EQ(IntegrityCheck(output), "ok");
    // The name the source already uses is taken: a number follows.
    std::vector<std::string> expectedSchema = sourceSchema;
    expectedSchema.push_back("table items_deleted_2");
    std::sort(expectedSchema.begin(), expectedSchema.end());
    EXPECT_EQ(SchemaNames(output), expectedSchema);
    EXPECT_EQ(
        QueryColumn(output, "select sql from sqlite_master where name = 'items_deleted_2'")[0],
        "CREATE TABLE \"items_deleted_2\" (\"id\" integer, \"name\" text, \"qty\" integer)");
    const std::vector<OwnedRow> written =
        QueryRows(output, "select rowid, * from items_deleted_2 order by rowid");
    ASSERT_EQ(written.size(), deleted.rows.size());
    for (size_t r = 0; r < written.size(); ++r) {
        EXPECT_EQ(written[r][0].integer, static_cast<int64_t>(r + 1));
        for (size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(written[r][k + 1] == deleted.rows[r][k]) << "row " << r << " column " << k;
    }
    const RepairReport& report = file->engine()->repairReport;
    ASSERT_EQ(report.tables.size(), 4u);
    EXPECT_EQ(report.tables[1].name, "items_deleted_2");
    EXPECT_EQ(report.tables[1].rowsWritten, deleted.rows.size());
}

TEST(RepairedDatabase, RowsThatFailAreCountedAndReportedNotHidden) {
    TempDir dir;
    std::string source = dir.File("app.db");
    CreateDatabase(source, "CREATE TABLE t(a); INSERT INTO t VALUES (1), (1), (2);");
    // The stored schema now asks for a uniqueness the rows do not have.
    ExecuteSql(source,
               "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE TABLE t(a UNIQUE)' "
               "WHERE name='t';");
    auto file = OpenForTest(source);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Repair(*file));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error message: UNIQUE constraint failed: t.a\n");
    const RepairReport& report = file->engine()->repairReport;
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].rowsWritten, 2u);
    EXPECT_EQ(report.tables[0].rowsFailed, 1u);
    const auto& log = file->host.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "Total 2 Rows inserted in table successfully"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Table t contain 3 rows"), log.end());
}

TEST(RepairedDatabase, DamagedViewKeywordAndDamagedTableStatementsAreRepaired) {
    TempDir dir;
    std::string source = dir.File("app.db");
    CreateDatabase(source,
                   "CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'); CREATE VIEW "
                   "v AS SELECT a FROM t;");
    Bytes bytes = ReadBytes(source);
    std::string image(bytes.begin(), bytes.end());
    // "CREATE VIEW" loses its first letter, and the table's statement its closing parenthesis.
    image[image.find("CREATE VIEW")] = '%';
    size_t table = image.find("CREATE TABLE t(a INTEGER, b TEXT)");
    image[table + std::string("CREATE TABLE t(a INTEGER, b TEXT)").size() - 1] = ' ';
    WriteBytes(source, Bytes(image.begin(), image.end()));

    auto file = OpenForTest(source);
    ASSERT_TRUE(Repair(*file));
    std::string output = BuildRepairedPath(source);
    EXPECT_EQ(SchemaNames(output), (std::vector<std::string>{"table t", "view v"}));
    EXPECT_EQ(QueryColumn(output, "SELECT b FROM t"), std::vector<std::string>{"x"});
    EXPECT_EQ(file->engine()->schema().views()[0].sql.rfind("CREATE VIEW", 0), 0u);
}

// AUTOINCREMENT never hands out a rowid again, even one whose row was deleted: the
// rebuilt counters are the file's, not the highest rowid left, for tables on both sides
// of sqlite_sequence in the schema.
TEST(RepairedDatabase, AutoincrementCountersAreTheFilesOwn) {
    TempDir dir;
    const std::string source = dir.File("counters.db");
    CreateDatabase(source,
                   "CREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                   "INSERT INTO a(v) VALUES (1), (2), (3); DELETE FROM a WHERE id = 3;"
                   "CREATE TABLE c(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                   "INSERT INTO c VALUES (40, 'x'), (7, 'y'); DELETE FROM c WHERE id = 40;");
    auto file = OpenForTest(source);
    const std::string output = dir.File("out.db");
    ASSERT_TRUE(Repair(*file, output));
    EXPECT_EQ(IntegrityCheck(output), "ok");
    const char* counters = "SELECT name, seq FROM sqlite_sequence ORDER BY name";
    EXPECT_EQ(QueryRows(output, counters), QueryRows(source, counters));
    for (const RepairReport::Table& table : file->engine()->repairReport.tables)
        EXPECT_EQ(table.rowsFailed, 0u) << table.name;
}

// Records keep the values of STORED generated columns, but SQLite computes them again
// in the output and refuses any INSERT that sets them: the rows go in without them.
TEST(RepairedDatabase, GeneratedColumnsAreComputedAgainNotInserted) {
    TempDir dir;
    const std::string source = dir.File("generated.db");
    CreateDatabase(source,
                   "CREATE TABLE g(a INTEGER, b AS (a * 2), c TEXT GENERATED ALWAYS AS"
                   " (printf('n%d', a)) STORED, d);"
                   "INSERT INTO g(a, d) VALUES (1, 'x'), (-5, NULL), (NULL, x'00');");
    auto file = OpenForTest(source);
    const std::string output = dir.File("out.db");
    ASSERT_TRUE(Repair(*file, output));
    const RepairReport& report = file->engine()->repairReport;
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].rowsWritten, 3u);
    EXPECT_EQ(report.tables[0].rowsFailed, 0u);
    const char* everything = "SELECT rowid, a, b, c, d FROM g ORDER BY rowid";
    EXPECT_EQ(QueryRows(output, everything), QueryRows(source, everything));
}

}  // namespace
}  // namespace pw::test
