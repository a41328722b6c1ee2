/*
 * Sorts a range of grid rows through a small work grid of row numbers and folded keys, then puts
 * the real rows in place in one pass. SortRows fills the work grid, QuickSortRows orders it and
 * leaves short ranges to BubbleSortRows, and the numbers then standing in column 0 say which
 * source row belongs where. Rows keep the same indexes in the target, the work grid and the copy,
 * so no offsets are needed.
 */
#include "grid/RowSort.h"

#include <charconv>
#include <string>

std::string MakeSortKey(std::string_view Text)
{
    std::string key(Text);
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return key;
}

void BubbleSortRows(TGridData &Grid, int L, int R, int Col)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int r = L; r <= R - 1; ++r) {
            // Strictly greater: swapping equal neighbours would set swapped on each pass and the
            // loop would never end.
            if (Grid.Cell(Col, r) > Grid.Cell(Col, r + 1)) {
                Grid.SwapRows(r, r + 1);
                swapped = true;
            }
        }
    }
}

void QuickSortRows(TGridData &Grid, int L, int R, int Col)
{
    // Five rows or fewer end here, and so does a range with R below L.
    if (R - L < 5) {
        BubbleSortRows(Grid, L, R, Col);
        return;
    }
    int i = L;
    int j = R;
    // Held as a copy, since the swaps can move the middle row while the scans still compare with
    // its key. For L = 1 and R = 10 the middle is row 5.
    const std::string pivot = Grid.Cell(Col, L + (R - L) / 2);
    do {
        while (Grid.Cell(Col, i) < pivot)
            ++i;
        while (Grid.Cell(Col, j) > pivot)
            --j;
        // Keys equal to the pivot stop both scans and are swapped too.
        if (i <= j) {
            Grid.SwapRows(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    QuickSortRows(Grid, L, j, Col);
    QuickSortRows(Grid, i, R, Col);
}

void SortRows(TGridData &Grid, int First, int Last, int Col, bool Ascending)
{
    if (First > Last)
        return;
    // Sort a narrow work grid of (original row number, key) so that each
    // swap moves two short texts, whatever the target grid's width.
    TGridData work(2, Grid.RowCount());
    for (int r = First; r <= Last; ++r) {
        work.SetCell(0, r, std::to_string(r));
        work.SetCell(1, r, MakeSortKey(Grid.Cell(Col, r)));
    }
    QuickSortRows(work, First, Last, 1);

    // The rows are gathered here first, because writing straight into Grid would overwrite rows
    // still to be read.
    TGridData copy(Grid.ColCount(), Grid.RowCount());
    for (int r = First; r <= Last; ++r) {
        const std::string &number = work.Cell(0, r);
        int k = 0;
        std::from_chars(number.data(), number.data() + number.size(), k);
        copy.CopyRow(r, Grid, k);
    }
    if (Ascending) {
        for (int r = First; r <= Last; ++r)
            Grid.MoveRow(r, copy, r);
    } else {
        // With rows 1 to 4, k = 4 lands in row 1, k = 3 in row 2, and so on.
        for (int k = Last; k >= First; --k)
            Grid.MoveRow(First + Last - k, copy, k);
    }
}
