/*
 * Checks SortRows and MakeSortKey by sorting small grids in place and reading back where each row
 * went. Most tests build a grid whose second column numbers the rows from 1, sort by the first
 * column, then compare the order of those numbers. That makes the placing of equal keys visible,
 * which the keys alone could not show. Row 0 is a header that the sorted ranges leave out.
 */
#include "Cp932Literals.h"
#include "grid/RowSort.h"

#include <QTest>

#include <algorithm>
#include <random>

namespace {

// A grid whose row 0 is a header and whose data rows hold (key, id): the ids
// show where every row went.
TGridData MakeGrid(const QStringList &keys)
{
    // The size is columns first, then rows, as in SetCell and Cell. The extra row is the header,
    // so key i lands in row i + 1 with id i + 1.
    TGridData grid(2, static_cast<int>(keys.size()) + 1);
    grid.SetCell(0, 0, "KEY");
    grid.SetCell(1, 0, "ID");
    for (int i = 0; i < keys.size(); ++i) {
        // Keys go in as code page 932 bytes because the expected orders depend on those bytes, not
        // on Unicode values.
        grid.SetCell(0, i + 1, cp932::FromUtf8(keys[i].toStdString()));
        grid.SetCell(1, i + 1, std::to_string(i + 1));
    }
    return grid;
}

QStringList Ids(const TGridData &grid)
{
    QStringList ids;
    for (int r = 1; r < grid.RowCount(); ++r)
        ids << QString::fromStdString(grid.Cell(1, r));
    return ids;
}

QStringList Reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

// Several expected orders pin how ties fall, not just that keys ascend, so a replacement stable
// sort would fail here.
class TestRowSort : public QObject {
    Q_OBJECT
private slots:
    void sortKey()
    {
        QCOMPARE(MakeSortKey("abc-XYZ-{}"), std::string("ABC-XYZ-{}"));
        // ヂ is 83 61: the trail byte is folded in the key like any other byte.
        QCOMPARE(MakeSortKey(Sj(u8"ヂ")), Bytes({0x83, 0x41}));
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("ids");
        using L = QStringList;
        // Folding makes rows 2 and 3 equal. Compared as raw bytes, "ABC" would come before "a" and
        // the order would be 2, 4, 3, 1.
        QTest::newRow("ascii case folded, equal keys keep order")
            << L{u"b"_qs, u"ABC"_qs, u"abc"_qs, u"a"_qs} << true << L{u"4"_qs, u"2"_qs, u"3"_qs, u"1"_qs};
        QTest::newRow("empty first ascending")
            << L{u"x"_qs, QString(), u"a"_qs} << true << L{u"2"_qs, u"3"_qs, u"1"_qs};
        QTest::newRow("empty last descending")
            << L{u"x"_qs, QString(), u"a"_qs} << false << L{u"1"_qs, u"3"_qs, u"2"_qs};
        // Keys compare as text, so "10" comes before "9" because '1' is less than '9'. Equal-width
        // zero filling, as in the next row, makes text order agree with numeric order.
        QTest::newRow("numbers as text") << L{u"9"_qs, u"10"_qs} << true << L{u"2"_qs, u"1"_qs};
        QTest::newRow("zero-filled counts by value")
            << L{u"00000987"_qs, u"00001234"_qs, u"00000010"_qs} << true << L{u"3"_qs, u"1"_qs, u"2"_qs};
        // By code page bytes: ア (83 41), then 日 (93 FA), then half-width ｱ (B1).
        QTest::newRow("japanese by code page bytes")
            << L{u"日本"_qs, u"ｱ"_qs, u"アイ"_qs} << true << L{u"3"_qs, u"1"_qs, u"2"_qs};
        // Six equal keys come out reversed while five keep their order, so the range's length
        // decides how ties fall.
        QTest::newRow("six equal keys reversed")
            << L(6, u"k"_qs) << true << L{u"6"_qs, u"5"_qs, u"4"_qs, u"3"_qs, u"2"_qs, u"1"_qs};
        QTest::newRow("six equal keys, descending mirror")
            << L(6, u"k"_qs) << false << L{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs};
        QTest::newRow("five equal keys kept")
            << L(5, u"k"_qs) << true << L{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs};
        QTest::newRow("quicksort range") << L{u"g"_qs, u"c"_qs, u"a"_qs, u"f"_qs, u"b"_qs, u"e"_qs, u"d"_qs, u"h"_qs}
                                         << true
                                         << L{u"3"_qs, u"5"_qs, u"2"_qs, u"7"_qs, u"6"_qs, u"4"_qs, u"1"_qs, u"8"_qs};
    }

    void order()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, ascending);
        QFETCH(QStringList, ids);
        TGridData grid = MakeGrid(keys);
        // Both bounds are inclusive, hence the row count less one.
        SortRows(grid, 1, grid.RowCount() - 1, 0, ascending);
        QCOMPARE(Ids(grid), ids);
        QCOMPARE(grid.Cell(0, 0), std::string("KEY"));
    }

    // The reversal of six equal keys is its own inverse, so a second identical sort brings back 1
    // to 6.
    void secondSortRestoresEqualKeys()
    {
        TGridData grid = MakeGrid(QStringList(6, u"same"_qs));
        SortRows(grid, 1, 6, 0, true);
        SortRows(grid, 1, 6, 0, true);
        QCOMPARE(Ids(grid), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs}));
    }

    void descendingMirrorsAscending()
    {
        // Folding gives four equal "a" keys and two equal "b" keys, so the mirror must hold within
        // ties too. Merely flipping the comparison and keeping tied rows in order would fail.
        const QStringList keys{u"b"_qs, u"a"_qs, u"A"_qs, u"c"_qs, u"a"_qs, u"B"_qs, u"x"_qs, u"a"_qs, u""_qs};
        TGridData up = MakeGrid(keys);
        TGridData down = MakeGrid(keys);
        SortRows(up, 1, up.RowCount() - 1, 0, true);
        SortRows(down, 1, down.RowCount() - 1, 0, false);
        QCOMPARE(Ids(down), Reversed(Ids(up)));
    }

    void rangesThatChangeNothing()
    {
        const QStringList keys{u"c"_qs, u"b"_qs, u"a"_qs};
        // One row, then two ranges whose first row is past the last. Row 4 lies beyond this grid,
        // whose rows run from 0 to 3.
        for (const auto &[first, last] : {std::pair{2, 2}, std::pair{3, 2}, std::pair{4, 0}}) {
            TGridData grid = MakeGrid(keys);
            SortRows(grid, first, last, 0, true);
            QCOMPARE(Ids(grid), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
        }
    }

    void rowsOutsideTheRangeAreUntouched()
    {
        TGridData grid = MakeGrid({u"z"_qs, u"y"_qs, u"x"_qs, u"w"_qs, u"v"_qs, u"a"_qs});
        // Only y, x and w are sorted, giving ids 4, 3, 2. The "a" in row 6 stays last although it
        // is the smallest key.
        SortRows(grid, 2, 4, 0, true);
        QCOMPARE(Ids(grid), (QStringList{u"1"_qs, u"4"_qs, u"3"_qs, u"2"_qs, u"5"_qs, u"6"_qs}));
        QCOMPARE(grid.Cell(0, 0), std::string("KEY"));
    }

    void wholeRowsMoveTogether()
    {
        TGridData grid(3, 8);
        // The leading empty string only fills index 0, so keys[r] belongs to row r.
        const char *keys[] = {"", "d", "a", "g", "c", "f", "b", "e"};
        for (int r = 1; r < 8; ++r) {
            grid.SetCell(0, r, "left" + std::to_string(r));
            grid.SetCell(1, r, keys[r]);
            grid.SetCell(2, r, "right" + std::to_string(r));
        }
        SortRows(grid, 1, 7, 1, true);
        for (int r = 1; r < 8; ++r) {
            QCOMPARE(grid.Cell(1, r), std::string(1, static_cast<char>('a' + r - 1)));
            // Dropping "left" leaves the original row number. Key "a" began in row 2, so row 1
            // must now hold left2 and right2.
            const std::string from = grid.Cell(0, r).substr(4);
            QCOMPARE(grid.Cell(2, r), "right" + from);
        }
    }

    void moreRowsThanSixteenBitsCanNumber()
    {
        const int rows = 70000;
        TGridData grid(2, rows + 1);
        // A fixed seed gives the same keys on every run, so a failure can be repeated.
        std::mt19937 random(42);
        for (int r = 1; r <= rows; ++r) {
            grid.SetCell(0, r, std::to_string(random() % 100000000));
            grid.SetCell(1, r, std::to_string(r));
        }
        SortRows(grid, 1, rows, 0, true);
        std::vector<bool> seen(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            if (r > 1)
                QVERIFY(grid.Cell(0, r - 1) <= grid.Cell(0, r));
            const int id = std::stoi(grid.Cell(1, r));
            // The range check comes first so that seen is not indexed out of bounds. With 70000
            // rows, ids all in range and none repeated, no row can have been lost or copied over
            // another.
            QVERIFY(id >= 1 && id <= rows && !seen[id]);
            seen[id] = true;
        }
    }
};

QTEST_GUILESS_MAIN(TestRowSort)
#include "test_rowsort.moc"
