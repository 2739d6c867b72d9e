#pragma once
// The output side of a table load: each decoded row to the sink, and what could not be
// read counted and told in one log line at the end. Damage is counted rather than
// reported row by row, so a badly damaged table does not flood the log.

#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/row.h"
#include "format3/row_decoder.h"

namespace pw::format3 {

struct LoadDamage {
    uint64_t damagedRows = 0;
    uint64_t lostCells = 0;  // cells whose record could not be read at all
    // Reached, but not a page of the table's b-tree: for a rowid table neither a table
    // leaf nor a table interior page, for a WITHOUT ROWID table neither index page type.
    std::vector<uint64_t> unreadPages;
    uint64_t brokenLinks = 0;  // child numbers outside the file or to a page already read

    bool Any() const { return damagedRows || lostCells || !unreadPages.empty() || brokenLinks; }

    std::string Describe(const std::string& table) const {
        std::string text = "Table " + table + ":";
        auto part = [&](uint64_t count, const char* one, const char* many) {
            if (!count) return;
            if (text.back() != ':') text.push_back(',');
            text.append(" ")
                .append(std::to_string(count))
                .append(" ")
                .append(count == 1 ? one : many);
        };
        part(damagedRows, "damaged row", "damaged rows");
        part(lostCells, "unreadable cell", "unreadable cells");
        if (!unreadPages.empty()) {
            part(unreadPages.size(), "unreadable page", "unreadable pages");
            text.append(unreadPages.size() == 1 ? " (page " : " (pages ");
            for (size_t i = 0; i < unreadPages.size() && i < 5; ++i)
                text.append(i ? ", " : "").append(std::to_string(unreadPages[i]));
            text.append(unreadPages.size() > 5 ? ", ...)" : ")");
        }
        part(brokenLinks, "child page number outside the file or already read",
             "child page numbers outside the file or already read");
        return text;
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
            host_.ShowMessage(MessageBox::Application("Error in reading"));
        }
    }

    // The log line of the load, when anything was lost; brokenLinks are the walk's
    // skipped children.
    void Finish(uint64_t brokenLinks, const std::string& table) {
        damage.brokenLinks = brokenLinks;
        if (damage.Any()) host_.AddLogLine(damage.Describe(table));
    }

    LoadDamage damage;

private:
    Host& host_;
    RowSink& sink_;
    bool cutShown_ = false;
};

}  // namespace pw::format3
