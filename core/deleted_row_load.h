#pragma once
// What every search for a table's deleted rows does alike, whatever finds them: the
// stop request and progress of its options, the rows handed to the sink, and the one
// log line at the end that counts them and the old copies of live rows left out.

#include <cstdint>

#include "core/load_options.h"
#include "core/row.h"
#include "core/sqlite_base.h"

namespace pw {

class DeletedRowLoad {
  public:
    DeletedRowLoad(sqlite_base& engine, const TableLoad& load, RowSink& sink)
        : engine_(engine), load_(load), sink_(sink), progress_(*engine.host, load.options) {}

    LoadProgress& progress() { return progress_; }

    // A deleted row found.
    void Deliver(const RowView& row) {
        ++found_;
        sink_.OnRow(row);
    }
    // Records left out as old copies of live rows.
    void LeaveOutCopies(uint64_t copies) { copies_ += copies; }

    // The end of a search that started: the bar filled when a stop ended it, then the
    // count of what was found.
    void Finish(bool stopped);

  private:
    sqlite_base& engine_;
    const TableLoad& load_;
    RowSink& sink_;
    LoadProgress progress_;
    uint64_t found_ = 0;
    uint64_t copies_ = 0;
};

}  // namespace pw
