#pragma once
// The cells of a string grid: code page 932 texts by column and row. The
// visible grid control shows one of these; the row sort also builds
// temporary ones that never reach the screen.

#include <string>
#include <vector>

class TGridData {
public:
    TGridData(int colCount, int rowCount);

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    // New cells are empty; cells beyond the new size are dropped.
    void SetColCount(int count);
    void SetRowCount(int count);

    const std::string &Cell(int col, int row) const { return cells_[Index(col, row)]; }
    void SetCell(int col, int row, std::string text) { cells_[Index(col, row)] = std::move(text); }

    // Whole rows: every cell of row `row` of `source` (as many as both grids
    // have columns) is copied, or moved out of a grid that is done with it.
    void CopyRow(int row, const TGridData &source, int sourceRow);
    void MoveRow(int row, TGridData &source, int sourceRow);
    void SwapRows(int a, int b);

private:
    std::size_t Index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) + static_cast<std::size_t>(col);
    }

    int colCount_ = 0;
    int rowCount_ = 0;
    std::vector<std::string> cells_; // row after row, in one block
};
