#pragma once
// Driving a string grid as a user does, and reading it back.

#include "platform/QtText.h"
#include "platform/StringGrid.h"

#include <QHeaderView>
#include <QStringList>
#include <QTest>

// A press on a header cell of the grid, where a user would press it.
inline void PressHeader(TStringGrid *grid, int col, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *header = grid->horizontalHeader()->viewport();
    QTest::mouseClick(header, button, {}, header->mapFrom(grid, grid->CellRect(col, 0).center()));
}

// The texts of a data column, top to bottom.
inline QStringList Column(const TStringGrid &grid, int col)
{
    QStringList cells;
    for (int r = 1; r < grid.RowCount(); ++r)
        cells << ToQString(grid.Cells(col, r));
    return cells;
}

// "keyword|count" for each data row.
inline QStringList Rows(const TStringGrid &grid)
{
    QStringList rows;
    for (int r = 1; r < grid.RowCount(); ++r)
        rows << ToQString(grid.Cells(0, r)) + QLatin1Char('|') + ToQString(grid.Cells(1, r));
    return rows;
}
