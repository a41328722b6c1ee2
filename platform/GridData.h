#pragma once
// The cells of a string grid: code page 932 texts by column and row. The
// visible grid control shows one of these; the row sort also builds
// temporary ones that never reach the screen.

#include <string>
#include <vector>

class TGridData {
public:
    using Row = std::vector<std::string>;

    TGridData(int colCount, int rowCount);

    int ColCount() const { return colCount_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // New cells are empty; cells beyond the new size are dropped.
    void SetColCount(int count);
    void SetRowCount(int count);

    const std::string &Cell(int col, int row) const { return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]; }
    void SetCell(int col, int row, std::string text) { rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text); }

    // Whole rows: assigning one copies all of its cells.
    const Row &GetRow(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    void SetRow(int row, const Row &cells);
    void SetRow(int row, Row &&cells);

private:
    int colCount_;
    std::vector<Row> rows_;
};
