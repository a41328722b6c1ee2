// The string grid's model as Qt's own views expect models to behave,
// checked by Qt's model tester through everything the program does to the
// grid: row and column counts changing, cells written, rows sorted.
#include "GridSupport.h"
#include "grid/StrSortGrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

class TestStringGrid : public QObject {
    Q_OBJECT

private slots:
    void theModelStaysConsistent()
    {
        TStrSortGrid grid;
        grid.resize(400, 300);
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The view learns of every change only through the model's signals:
        // its own row and column counts show whether they came.
        const auto viewFollows = [&grid] {
            return grid.verticalHeader()->count() == std::max(0, grid.RowCount() - 1) &&
                   grid.horizontalHeader()->count() == grid.ColCount();
        };

        // The view shows the data rows; row 0 is its header.
        grid.SetColCount(2);
        QVERIFY(viewFollows());
        grid.SetRowCount(4);
        QVERIFY(viewFollows());
        QCOMPARE(grid.model()->rowCount(), 3);
        QCOMPARE(grid.model()->columnCount(), 2);
        grid.SetCells(0, 0, "Key");
        grid.SetCells(1, 0, "Count");
        QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), u"Count"_qs);
        const char *const keys[] = {"b", "c", "a"};
        for (int r = 1; r <= 3; ++r) {
            grid.SetCells(0, r, keys[r - 1]);
            grid.SetCells(1, r, std::to_string(r));
        }
        QCOMPARE(grid.model()->data(grid.model()->index(2, 0)).toString(), u"a"_qs);

        // A header press sorts the rows in place; the model follows.
        PressHeader(&grid, 0);
        QCOMPARE(Column(grid, 0), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
        QCOMPARE(grid.model()->data(grid.model()->index(0, 0)).toString(), u"c"_qs);
        PressHeader(&grid, 1); // the direction alternates across columns
        QCOMPARE(Column(grid, 1), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));

        // Counts grow and shrink, down to the header alone and to nothing.
        grid.SetColCount(3);
        QVERIFY(viewFollows());
        QCOMPARE(grid.model()->columnCount(), 3);
        grid.SetRowCount(70);
        QVERIFY(viewFollows());
        QCOMPARE(grid.model()->rowCount(), 69);
        grid.SetRowCount(1);
        QVERIFY(viewFollows());
        QCOMPARE(grid.model()->rowCount(), 0);
        PressHeader(&grid, 0);
        grid.SetColCount(1);
        QVERIFY(viewFollows());
        grid.SetRowCount(0);
        QVERIFY(viewFollows());
        QCOMPARE(grid.model()->rowCount(), 0);
        QVERIFY(!grid.model()->headerData(0, Qt::Horizontal).isValid());
        grid.SetRowCount(3);
        QVERIFY(viewFollows());
        grid.SetColCount(2);
        QVERIFY(viewFollows());
        grid.SetCells(1, 2, "x");
        QCOMPARE(grid.model()->data(grid.model()->index(1, 1)).toString(), u"x"_qs);
        grid.DataChanged();
    }
};

QTEST_MAIN(TestStringGrid)
#include "test_stringgrid.moc"
