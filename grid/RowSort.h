#pragma once
// Re-ordering a range of a grid's rows by the text of one column, moving
// whole rows. Keys compare byte by byte as unsigned code page 932 bytes,
// with ASCII letters folded to upper case.

#include "text/GridData.h"

#include <string>
#include <string_view>

// The text with every byte 'a'..'z' made upper case (trail bytes too: the
// key is only compared, never shown).
std::string MakeSortKey(std::string_view Text);

// Sorts rows First..Last of Grid by column Col; descending gives the exact
// reverse of the ascending result, equal keys included. Rows outside the
// range are never touched.
void SortRows(TGridData &Grid, int First, int Last, int Col, bool Ascending);

// Ascending by the plain text of column Col, in place.
void QuickSortRows(TGridData &Grid, int L, int R, int Col);
// The same for short ranges; keeps equal keys in their order.
void BubbleSortRows(TGridData &Grid, int L, int R, int Col);
