#include "core/virtual_table_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/sql_tokenizer.h"

namespace pw {
namespace {

// The load of one stored table with the options of the virtual table's load.
void LoadStored(sqlite_base& engine, const TableLoad& load, const TableInfo& stored,
                RowSink& sink) {
    TableLoad storedLoad = engine.LoadFor(engine.schema().PositionOf(stored), load.options);
    storedLoad.path = load.path;
    engine.LoadTableRows(storedLoad, sink);
}

// A value the load keeps beyond the row it came in (an r-tree's auxiliary values).
struct KeptValue {
    Value value;
    std::string bytes;

    explicit KeptValue(const Value& from) : value(from), bytes(from.bytes) {}
    Value View() const {
        Value view = value;
        view.bytes = bytes;
        return view;
    }
};

// A value no byte of the file holds: NULL, marked as not read.
Value Unknown() {
    Value value;
    value.damaged = true;
    return value;
}

// The rows of the table that holds a full-text table's values, each with the virtual
// table's columns: the stored column each comes from (-1: none stores it) and the rowid.
class ContentRows final : public RowSink {
  public:
    ContentRows(RowSink& sink, std::vector<int> from, int rowidFrom)
        : sink_(sink), from_(std::move(from)), rowidFrom_(rowidFrom) {}

    void OnRow(const RowView& row) override {
        RowView shown = row;
        values_.clear();
        for (int column : from_) {
            const bool stored = column >= 0 && static_cast<size_t>(column) < row.values.size();
            values_.push_back(stored ? row.values[static_cast<size_t>(column)] : Unknown());
            shown.damaged = shown.damaged || values_.back().damaged;
        }
        if (rowidFrom_ >= 0) {
            // content_rowid names a column that is not the rowid: its integer is the rowid.
            if (static_cast<size_t>(rowidFrom_) >= row.values.size() ||
                row.values[static_cast<size_t>(rowidFrom_)].kind != ValueKind::Integer)
                return;
            shown.rowid = row.values[static_cast<size_t>(rowidFrom_)].integer;
        }
        shown.values = values_;
        sink_.OnRow(shown);
    }

  private:
    RowSink& sink_;
    std::vector<int> from_;
    int rowidFrom_;
    std::vector<Value> values_;
};

int ColumnNamed(const TableInfo& table, std::string_view name) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (EqualsIgnoringCase(table.columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

void LoadFullText(sqlite_base& engine, const TableLoad& load, RowSink& sink, bool withLanguageId) {
    const TableInfo& table = *load.table;
    const VirtualTableInfo& info = table.virtualTable;
    const Schema& schema = engine.schema();
    const std::string storedName =
        info.content == VirtualContent::External
            ? info.contentTable
            : table.name + (info.content == VirtualContent::None ? "_docsize" : "_content");
    const TableInfo* stored = StoredTableNamed(schema, storedName);
    if (!stored) {
        engine.host->AddLogLine("Table " + table.name + ": its rows were kept in " + storedName +
                                ", which the file no longer lists");
        return;
    }
    std::vector<int> from(table.columns.size(), -1);
    int rowidFrom = -1;
    if (info.content == VirtualContent::Own) {
        // The content table's first column is the rowid (docid, id), then one per column.
        for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<int>(i + 1);
        // The language id follows the columns.
        if (withLanguageId && !info.languageId.empty())
            from.push_back(static_cast<int>(from.size() + 1));
    } else if (info.content == VirtualContent::External) {
        for (size_t i = 0; i < from.size(); ++i)
            from[i] = ColumnNamed(*stored, table.columns[i].name);
        const int rowidColumn =
            info.contentRowid.empty() ? -1 : ColumnNamed(*stored, info.contentRowid);
        if (rowidColumn >= 0 && !stored->columns[static_cast<size_t>(rowidColumn)].rowidAlias)
            rowidFrom = rowidColumn;
    }
    ContentRows rows(sink, std::move(from), rowidFrom);
    LoadStored(engine, load, *stored, rows);
}

// An r-tree node, the blob of one row of name_node:
//
//   0  2   depth of the tree (only the root's counts; 0: the root is a leaf)
//   2  2   cells in the node
//   4  ..  cells: 8-byte rowid (leaf) or child node number (interior), then per
//          coordinate 4 bytes: a float32 (rtree) or an int32 (rtree_i32), big-endian
//
// The walk starts at node 1, the root. Each node is read once and no deeper than
// SQLite's own limit on the depth, so a crafted tree costs no more than its nodes.
constexpr int kMaxRtreeDepth = 40;

uint64_t BigEndian(const char* bytes, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

// Every row of name_node, by node number: the blob and whether all of it was read.
class RtreeNodes final : public RowSink {
  public:
    void OnRow(const RowView& row) override {
        if (row.values.size() < 2) return;
        const Value& data = row.values[1];
        if (data.kind != ValueKind::Blob) return;
        nodes_.try_emplace(row.rowid, std::string(data.bytes));
    }
    const std::string* Find(int64_t node) const {
        const auto found = nodes_.find(node);
        return found == nodes_.end() ? nullptr : &found->second;
    }

  private:
    std::unordered_map<int64_t, std::string> nodes_;
};

// Every row of name_rowid: the leaf node it says holds the rowid, and its auxiliary
// values (a0, a1, ... after rowid and nodeno).
class RtreeRowids final : public RowSink {
  public:
    explicit RtreeRowids(int auxColumns) : aux_(static_cast<size_t>(auxColumns)) {}

    void OnRow(const RowView& row) override {
        if (row.values.size() < 2 || row.values[1].kind != ValueKind::Integer) return;
        if (!rows_.try_emplace(row.rowid, Entry{row.values[1].integer, kept_.size()}).second)
            return;
        for (size_t i = 0; i < aux_; ++i)
            kept_.emplace_back(2 + i < row.values.size() ? row.values[2 + i] : Unknown());
        leaves_.insert(row.values[1].integer);
    }

    // The auxiliary values of rowid into out; unknown ones when name_rowid lacks it.
    void AppendAux(int64_t rowid, std::vector<Value>& out) const {
        const auto found = rows_.find(rowid);
        for (size_t i = 0; i < aux_; ++i)
            out.push_back(found == rows_.end() ? Unknown() : kept_[found->second.kept + i].View());
    }
    bool NamesLeaf(int64_t rowid, int64_t node) const {
        const auto found = rows_.find(rowid);
        return found != rows_.end() && found->second.node == node;
    }
    const std::unordered_set<int64_t>& leaves() const { return leaves_; }

  private:
    struct Entry {
        int64_t node;
        size_t kept;
    };
    size_t aux_;
    std::unordered_map<int64_t, Entry> rows_;
    std::vector<KeptValue> kept_;
    std::unordered_set<int64_t> leaves_;
};

class RtreeWalk {
  public:
    RtreeWalk(const TableInfo& table, const RtreeNodes& nodes, const RtreeRowids& rowids,
              RowSink& sink)
        : table_(table),
          nodes_(nodes),
          rowids_(rowids),
          sink_(sink),
          cellSize_(8 + 4 * static_cast<size_t>(table.virtualTable.coordinates)) {}

    // The tree from node 1; then leaves name_rowid names that the tree no longer reaches
    // (cut off, or the root lost), each cell only where name_rowid agrees it is there.
    void Run(const LoadProgress& progress) {
        if (const std::string* root = nodes_.Find(1)) {
            const int depth = root->size() >= 2 ? static_cast<int>(BigEndian(root->data(), 2)) : 0;
            if (depth <= kMaxRtreeDepth)
                Walk(depth, progress);
            else
                ++damagedNodes_;
        }
        std::vector<int64_t> leaves(rowids_.leaves().begin(), rowids_.leaves().end());
        std::sort(leaves.begin(), leaves.end());
        for (int64_t leaf : leaves) {
            if (progress.StopRequested()) return;
            if (visited_.contains(leaf)) continue;
            if (const std::string* node = nodes_.Find(leaf)) Leaf(leaf, *node, true);
        }
    }

    uint64_t missingNodes() const { return missingNodes_; }
    uint64_t damagedNodes() const { return damagedNodes_; }

  private:
    void Walk(int rootDepth, const LoadProgress& progress) {
        std::vector<std::pair<int64_t, int>> pending = {{1, rootDepth}};
        std::vector<std::pair<int64_t, int>> children;
        while (!pending.empty() && !progress.StopRequested()) {
            const auto [number, depth] = pending.back();
            pending.pop_back();
            if (!visited_.insert(number).second) continue;
            const std::string* node = nodes_.Find(number);
            if (!node) {
                ++missingNodes_;
                continue;
            }
            if (depth == 0) {
                Leaf(number, *node, false);
                continue;
            }
            children.clear();
            for (size_t cell = 0, count = Cells(*node); cell < count; ++cell)
                children.emplace_back(static_cast<int64_t>(BigEndian(CellAt(*node, cell), 8)),
                                      depth - 1);
            // Depth first, each node's cells in order: as a query of the table lists them.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }

    // The cells the node's count claims that its blob holds whole.
    size_t Cells(const std::string& node) {
        if (node.size() < 4) {
            ++damagedNodes_;
            return 0;
        }
        const size_t claimed = BigEndian(node.data() + 2, 2);
        const size_t held = (node.size() - 4) / cellSize_;
        if (claimed > held) ++damagedNodes_;
        return claimed < held ? claimed : held;
    }
    const char* CellAt(const std::string& node, size_t cell) const {
        return node.data() + 4 + cell * cellSize_;
    }

    void Leaf(int64_t number, const std::string& node, bool onlyConfirmed) {
        visited_.insert(number);
        for (size_t cell = 0, count = Cells(node); cell < count; ++cell) {
            const char* bytes = CellAt(node, cell);
            const auto rowid = static_cast<int64_t>(BigEndian(bytes, 8));
            if (onlyConfirmed && !rowids_.NamesLeaf(rowid, number)) continue;
            values_.clear();
            values_.push_back(Value::Integer(rowid));
            for (int c = 0; c < table_.virtualTable.coordinates; ++c) {
                const auto bits = static_cast<uint32_t>(BigEndian(bytes + 8 + 4 * c, 4));
                values_.push_back(table_.virtualTable.module == VirtualModule::RtreeI32
                                      ? Value::Integer(static_cast<int32_t>(bits))
                                      : Value::Real(std::bit_cast<float>(bits)));
            }
            rowids_.AppendAux(rowid, values_);
            RowView row;
            row.rowid = rowid;
            row.values = values_;
            for (const Value& value : values_) row.damaged = row.damaged || value.damaged;
            sink_.OnRow(row);
        }
    }

    const TableInfo& table_;
    const RtreeNodes& nodes_;
    const RtreeRowids& rowids_;
    RowSink& sink_;
    const size_t cellSize_;
    std::unordered_set<int64_t> visited_;
    std::vector<Value> values_;
    uint64_t missingNodes_ = 0;
    uint64_t damagedNodes_ = 0;
};

void LoadRtree(sqlite_base& engine, const TableLoad& load, RowSink& sink) {
    const TableInfo& table = *load.table;
    const TableInfo* nodeTable = StoredTableNamed(engine.schema(), table.name + "_node");
    if (!nodeTable) {
        engine.host->AddLogLine("Table " + table.name + ": its rows were kept in " + table.name +
                                "_node, which the file no longer lists");
        return;
    }
    RtreeNodes nodes;
    LoadStored(engine, load, *nodeTable, nodes);
    RtreeRowids rowids(table.virtualTable.auxColumns);
    if (const TableInfo* rowidTable = StoredTableNamed(engine.schema(), table.name + "_rowid"))
        LoadStored(engine, load, *rowidTable, rowids);
    LoadProgress progress(*engine.host, load.options);
    RtreeWalk walk(table, nodes, rowids, sink);
    walk.Run(progress);
    if (walk.missingNodes() || walk.damagedNodes())
        engine.host->AddLogLine("Table " + table.name + ": " + std::to_string(walk.missingNodes()) +
                                " r-tree nodes missing, " + std::to_string(walk.damagedNodes()) +
                                " damaged");
}

class CountingSink final : public RowSink {
  public:
    void OnRow(const RowView&) override { ++count; }
    uint64_t count = 0;
};

}  // namespace

const TableInfo* StoredTableNamed(const Schema& schema, std::string_view name) {
    const TableInfo* found = nullptr;
    for (const TableInfo& table : schema.tables())
        if (!table.dropped && !table.lostAndFound && !table.IsVirtual() &&
            EqualsIgnoringCase(table.name, name))
            found = &table;
    return found;
}

void LoadVirtualTableRows(sqlite_base& engine, const TableLoad& load, RowSink& sink,
                          bool withLanguageId) {
    if (!load.table || !load.table->IsVirtual()) return;
    const VirtualModule module = load.table->virtualTable.module;
    if (module == VirtualModule::Rtree || module == VirtualModule::RtreeI32)
        LoadRtree(engine, load, sink);
    else
        LoadFullText(engine, load, sink, withLanguageId);
}

uint64_t CountVirtualTableRows(sqlite_base& engine, const TableInfo& table) {
    CountingSink counting;
    LoadVirtualTableRows(
        engine, engine.LoadFor(engine.schema().PositionOf(table), {LoadOptions::Progress::Writer}),
        counting);
    return counting.count;
}

}  // namespace pw
