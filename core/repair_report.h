#pragma once
// What a build of the rebuilt database did, for the front ends to show.

#include <cstdint>
#include <string>
#include <vector>

namespace pw {

struct RepairReport {
    struct Table {
        std::string name;
        uint64_t rowsWritten = 0;
        uint64_t rowsFailed = 0;
        bool created = false;
        // Made as a virtual table: its module made tables of its own (name_...). Its
        // rows were not written when they are another table's (its index is rebuilt from
        // them) or were never stored: SQLite's count of them is not the build's.
        bool virtualTable = false;
        bool rowsNotWritten = false;
    };

    bool completed = false;  // the output file is in place
    bool declined = false;   // the user chose not to replace an existing output
    bool stopped = false;    // a stop ended the build: nothing was written or replaced
    std::string outputPath;
    std::string error;  // why the output could not be written, when it could not
    std::vector<Table> tables;
    // Each object whose stored statement did not go in, as "view v: why"; a table among
    // them that was made from its parsed columns instead says so.
    std::vector<std::string> notUsed;

    uint64_t RowsWritten() const {
        uint64_t total = 0;
        for (const Table& table : tables) total += table.rowsWritten;
        return total;
    }
};

}  // namespace pw
