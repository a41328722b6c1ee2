/*
 * Keeps a grid's strings in one row-major vector, so a cell's place in it depends on the column
 * count. Changing that count means laying out a new block, while changing the row count only
 * lengthens or cuts the end of the old one. The row operations go cell by cell through Index, and
 * callers must pass rows that exist.
 */
#include "text/GridData.h"

#include <algorithm>
#include <stdexcept>

TGridData::TGridData(int colCount, int rowCount)
{
    SetColCount(colCount);
    SetRowCount(rowCount);
}

void TGridData::SetColCount(int count)
{
    if (count < 0)
        throw std::invalid_argument("negative column count");
    if (count == colCount_)
        return;
    std::vector<std::string> cells(static_cast<std::size_t>(count) * static_cast<std::size_t>(rowCount_));
    const int keep = std::min(count, colCount_);
    // Index still uses the old colCount_ here, which is why that field changes only after the
    // move. Going from 3 columns to 2, cell (1, 1) moves from position 4 to 3.
    for (int r = 0; r < rowCount_; ++r)
        for (int c = 0; c < keep; ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(count) + static_cast<std::size_t>(c)] =
                std::move(cells_[Index(c, r)]);
    cells_ = std::move(cells);
    colCount_ = count;
}

void TGridData::SetRowCount(int count)
{
    if (count < 0)
        throw std::invalid_argument("negative row count");
    cells_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(colCount_));
    rowCount_ = count;
}

void TGridData::CopyRow(int row, const TGridData &source, int sourceRow)
{
    const int n = std::min(colCount_, source.colCount_);
    for (int c = 0; c < n; ++c)
        cells_[Index(c, row)] = source.cells_[source.Index(c, sourceRow)];
}

void TGridData::MoveRow(int row, TGridData &source, int sourceRow)
{
    const int n = std::min(colCount_, source.colCount_);
    for (int c = 0; c < n; ++c)
        cells_[Index(c, row)] = std::move(source.cells_[source.Index(c, sourceRow)]);
}

void TGridData::SwapRows(int a, int b)
{
    for (int c = 0; c < colCount_; ++c)
        cells_[Index(c, a)].swap(cells_[Index(c, b)]);
}
