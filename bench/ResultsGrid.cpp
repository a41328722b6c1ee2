/*
 * Fills a grid with pseudo-random keywords and counts drawn from one generator, so the same rows
 * and seed give the same grid.
 */
#include "ResultsGrid.h"

#include "text/CodePage932.h"

#include <cstdio>
#include <random>
#include <string>

TGridData MakeResultsGrid(int rows, unsigned seed)
{
    TGridData grid(2, rows + 1);
    std::mt19937 random(seed);
    const std::u16string kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのアイウエオ日本語検索件数東京大阪";
    char count[16];
    for (int r = 1; r <= rows; ++r) {
        std::u16string word;
        const int length = 2 + static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i)
            word += kana[random() % kana.size()];
        grid.SetCell(0, r, cp932::FromUtf16(word));
        // Zero-padded to eight digits: 4217 becomes 00004217, and the modulo rules out a ninth.
        std::snprintf(count, sizeof count, "%.8u", static_cast<unsigned>(random() % 100000000));
        grid.SetCell(1, r, count);
    }
    return grid;
}
