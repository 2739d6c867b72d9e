#pragma once
// A file opened for a test exactly as the open thread opens it, with a recording host.

#include <memory>
#include <string>
#include <vector>

#include "core/open_sequence.h"
#include "core/recording_host.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_db.h"

namespace pw::test {

struct OpenedForTest {
    RecordingHost host;
    OpenSettings settings;
    OpenedFile opened;
    bool scanned = false;

    sqlite_base* engine() const { return opened.engine.get(); }
    // Texts of the items under a group, in tree order.
    std::vector<std::string> ItemTexts(ObjectKind kind) const;
    // Boxes shown, as "caption: text".
    std::vector<std::string> MessageTexts() const;
};

std::unique_ptr<OpenedForTest> OpenForTest(const std::string& path);
// The same over bytes in memory: probe, open and scan without a file.
std::unique_ptr<OpenedForTest> OpenBytesForTest(Bytes bytes);
// The same over any reader (one that records what is read, say).
std::unique_ptr<OpenedForTest> OpenReaderForTest(std::unique_ptr<Reader> reader);

// Builds the rebuilt database as the console asks for it: every object the tree lists,
// into output (empty: beside the source), with tables of deleted rows when asked; an
// existing output is asked about through the host and replaced on host.questionAnswer.
bool Repair(OpenedForTest& file, const std::string& output = "", bool deletedRows = false);

// Collects the rows an engine delivers.
class CollectingSink : public RowSink {
  public:
    void OnRow(const RowView& row) override;
    std::vector<OwnedRow> rows;
    std::vector<RowLocator> locators;
    std::vector<int64_t> rowids;
    std::vector<bool> damaged;
    std::vector<DeletedOrigin> origins;

    // Row r as one text, its rowid and its values, for comparing sets of rows.
    std::string Key(size_t r) const;
};

// Position of the table named name in the engine's tables (tables.size() when absent).
size_t TableIndex(const sqlite_base& engine, const std::string& name);
// Every row a grid load of the table delivers (progress starts afresh).
CollectingSink LoadTable(OpenedForTest& file, const std::string& name);
// The table's deleted rows, as the same load delivers them.
CollectingSink LoadDeletedRows(OpenedForTest& file, const std::string& name);

}  // namespace pw::test
