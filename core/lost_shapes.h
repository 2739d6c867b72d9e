#pragma once
// Records of pages cut off from their tree that fit no table, grouped by shape. Such
// records carry no table name, but the records of one table store alike: as many values
// each, and in each column values of one class (numbers, texts or blobs; NULL goes with
// any). Pages whose records store alike are taken as one table's and listed together,
// so that a lost schema leaves each table's rows in a table of its own rather than
// mixed with every other table's.
//
// A page's shape is the most values one of its records stores and, per column, the
// classes its records hold there. A page joins the first group of as many columns whose
// classes meet its own in every column where both have seen a value; a column that only
// ever held NULL (a rowid alias, a nullable column) parts no page from its group.
// Index pages (a WITHOUT ROWID table's rows, or an index's entries) group apart from
// table leaves: their cells carry no rowid.
// A crafted file could make every page a shape of its own: past a few groups of one
// column count, a page joins the first of them, so the groups stay few and finding a
// page's group costs a bounded number of comparisons.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw {

// The classes of value a column held, as a bit set.
enum ValueClass : uint8_t { kNumberClass = 1, kTextClass = 2, kBlobClass = 4 };

// Tallies the classes each column of one page's records holds.
class ColumnClasses {
  public:
    void Reset() { classes_.clear(); }
    // Column column of a record held a value of class (0 for NULL).
    void Add(size_t column, uint8_t valueClass) {
        if (column >= classes_.size()) classes_.resize(column + 1, 0);
        classes_[column] |= valueClass;
    }
    // One byte per column, as many as columns (columns no record reached are 0).
    std::string Of(size_t columns) const {
        std::string classes = classes_.substr(0, columns);
        classes.resize(columns, 0);
        return classes;
    }

  private:
    std::string classes_;
};

// One group of lost pages that store alike.
struct LostShape {
    std::vector<uint32_t> pages;  // ascending
    uint64_t cells = 0;
    // Freelist pages of the shape, ascending: their cells are deleted records, listed
    // only as the group's deleted rows. A group may have these alone.
    std::vector<uint32_t> freedPages;
    std::string classes;      // per column, the classes its pages held there
    bool indexCells = false;  // its pages are index leaves
    size_t columns() const { return classes.size(); }
};

// Groups lost pages by shape as they come; the groups keep the order of their first page.
class LostShapeGrouping {
  public:
    // freed: a freelist page, whose cells are deleted records.
    void Add(uint32_t page, uint64_t cells, const std::string& classes, bool indexCells,
             bool freed = false);
    std::vector<LostShape> Finish();

  private:
    std::vector<LostShape> shapes_;
    std::unordered_map<size_t, std::vector<size_t>> byColumns_;  // positions in shapes_
};

}  // namespace pw
