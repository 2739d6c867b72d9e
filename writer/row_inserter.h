#pragma once
// Writes the rows a load delivers into one table of the rebuilt database, through one
// prepared statement with every value bound as what it is: integers as integers,
// reals as doubles, texts as texts, blobs as blobs, NULL as NULL, and the rowid kept
// (unless told not to: the table then numbers its rows itself).

#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/row.h"
#include "core/schema.h"
#include "writer/sqlite_connection.h"

namespace pw {

class RowInserter : public RowSink {
  public:
    RowInserter(SqliteConnection& connection, const TableInfo& table, Host& host,
                uint64_t& buildProgress, bool keepRowid = true);

    // False (with the connection's error) when the insert statement cannot be prepared.
    bool ready() const { return ready_; }
    void OnRow(const RowView& row) override;

    uint64_t written = 0;
    uint64_t failed = 0;

  private:
    SqliteConnection& connection_;
    Host& host_;
    uint64_t& buildProgress_;
    SqliteStatement statement_;
    std::vector<int> columns_;  // the row's values to bind, in parameter order
    bool bindRowid_ = false;
    bool ready_ = false;
};

// The table as its rows go into the output: the columns SQLite computes there itself
// (generated columns, the STORED ones too, whose values records keep but no INSERT may
// set) are marked hidden, so that no value is bound to them.
TableInfo InsertableColumns(SqliteConnection& output, const TableInfo& table);

// The INSERT statement for a table: "INSERT OR ABORT INTO t(rowid, a, b) VALUES(?, ?, ?)".
// The rowid is named only when it is kept and no column stands for it; generated
// columns are left out.
std::string InsertStatement(const TableInfo& table, bool keepRowid, bool& bindRowid,
                            std::vector<int>& columns);

}  // namespace pw
