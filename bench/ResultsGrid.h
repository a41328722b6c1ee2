#pragma once
// A results grid as a long run leaves it: Japanese keywords of 2 to 10
// characters in column 0, eight-digit zero-filled counts in column 1.

#include "text/GridData.h"

TGridData MakeResultsGrid(int rows, unsigned seed);
