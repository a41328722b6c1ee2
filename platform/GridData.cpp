/*
 * Keeps the cells as a vector of rows, each exactly colCount_ cells wide, a width that both
 * resizing and row assignment preserve.
 */
#include "platform/GridData.h"

#include <stdexcept>

TGridData::TGridData(int colCount, int rowCount) : colCount_(0)
{
    // Columns come first, because SetRowCount builds new rows to the width in colCount_.
    SetColCount(colCount);
    SetRowCount(rowCount);
}

void TGridData::SetColCount(int count)
{
    if (count < 0)
        throw std::invalid_argument("negative column count");
    colCount_ = count;
    for (Row &row : rows_)
        row.resize(static_cast<std::size_t>(count));
}

void TGridData::SetRowCount(int count)
{
    if (count < 0)
        throw std::invalid_argument("negative row count");
    rows_.resize(static_cast<std::size_t>(count), Row(static_cast<std::size_t>(colCount_)));
}

void TGridData::SetRow(int row, const Row &cells)
{
    Row &target = rows_[static_cast<std::size_t>(row)];
    // Surplus source cells are ignored, and target cells without a counterpart keep their text.
    for (std::size_t c = 0; c < target.size() && c < cells.size(); ++c)
        target[c] = cells[c];
}

void TGridData::SetRow(int row, Row &&cells)
{
    Row &target = rows_[static_cast<std::size_t>(row)];
    for (std::size_t c = 0; c < target.size() && c < cells.size(); ++c)
        target[c] = std::move(cells[c]);
}
