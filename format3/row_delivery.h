#pragma once
// The output side of a table load: each decoded row to the sink, and what could not be
// read counted and told in one log line at the end. Damage is counted rather than
// reported row by row, so a badly damaged table does not flood the log.

#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/row.h"
#include "core/walk_damage.h"
#include "format3/row_decoder.h"

namespace pw::format3 {

// What a load could not read beyond what the walk met, told in the same log line.
struct LoadDamage {
    uint64_t damagedRows = 0;
    uint64_t lostCells = 0;  // cells whose record could not be read at all
    // Reached, but not a page of the table's b-tree: for a rowid table neither a table
    // leaf nor a table interior page, for a WITHOUT ROWID table neither index page type;
    // and child numbers outside the file or to a page already read.
    WalkDamage walk;

    DamageLine Describe(const std::string& table) const {
        DamageLine line("Table " + table);
        line.Count(damagedRows, "damaged row", "damaged rows");
        line.Count(lostCells, "unreadable cell", "unreadable cells");
        walk.AddTo(line);
        return line;
    }
};

class RowDelivery {
  public:
    RowDelivery(Host& host, RowSink& sink) : host_(host), sink_(sink) {}

    // One decoded cell: its row goes to the sink, or the cell is counted as lost. The
    // first payload cut short in a load is also shown to the user, once.
    void Take(const RowDecoder::Outcome& outcome, const RowView& row) {
        if (!outcome.delivered) {
            ++damage.lostCells;
            return;
        }
        damage.damagedRows += row.damaged;
        sink_.OnRow(row);
        if (outcome.payloadCut && !cutShown_) {
            cutShown_ = true;
            host_.Report(
                {DiagnosticKind::ReadFailed, row.where.page, outcome.offset, "Error in reading"});
        }
    }

    // The log line of the load, when anything was lost; brokenLinks are the walk's
    // skipped children.
    void Finish(uint64_t brokenLinks, const std::string& table) {
        damage.walk.brokenLinks = brokenLinks;
        const DamageLine line = damage.Describe(table);
        if (line.Any()) host_.AddLogLine(line.text());
    }

    LoadDamage damage;

  private:
    Host& host_;
    RowSink& sink_;
    bool cutShown_ = false;
};

}  // namespace pw::format3
