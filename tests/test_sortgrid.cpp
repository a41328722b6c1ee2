#include "TestSupport.h"
#include "app/TFHitTally.h"
#include "grid/StrSortGrid.h"
#include "platform/AppServices.h"
#include "platform/QtText.h"

#include <QHeaderView>
#include <QTest>

namespace {

// The arrow glyphs pixel by pixel: S silver, D dark grey, W white.
const char *const UpRows[9] = {"SSSSSSSS", "SSSDWSSS", "SSDSSWSS", "SSDSSWSS", "SDSSSSWS",
                               "SDSSSSWS", "DSSSSSSW", "WWWWWWWW", "SSSSSSSS"};
const char *const DownRows[9] = {"SSSSSSSS", "DDDDDDDW", "DSSSSSSW", "SDSSSSWS", "SDSSSSWS",
                                 "SSDSSWSS", "SSDSSWSS", "SSSDWSSS", "SSSSSSSS"};

QRgb Colour(char c)
{
    switch (c) {
    case 'S':
        return qRgb(192, 192, 192);
    case 'D':
        return qRgb(128, 128, 128);
    default:
        return qRgb(255, 255, 255);
    }
}

// Where the glyph stands in the image, or a null point.
QPoint FindGlyph(const QImage &image, const char *const rows[9], const QRect &area)
{
    for (int y = area.top(); y + 9 <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + 8 <= area.right() + 1; ++x) {
            bool match = true;
            for (int gy = 0; gy < 9 && match; ++gy)
                for (int gx = 0; gx < 8 && match; ++gx)
                    match = image.pixel(x + gx, y + gy) == Colour(rows[gy][gx]);
            if (match)
                return QPoint(x, y);
        }
    return QPoint();
}

QStringList Column(const TStringGrid &grid, int col)
{
    QStringList cells;
    for (int r = 1; r < grid.RowCount(); ++r)
        cells << ToQString(grid.Cells(col, r));
    return cells;
}

} // namespace

class TestSortGrid : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordedDialogs> dialogs;
    std::unique_ptr<TFHitTally> window;
    TStrSortGrid *grid = nullptr;

    void Fill(const QList<QPair<QString, QString>> &rows)
    {
        grid->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (int i = 0; i < rows.size(); ++i) {
            grid->SetCells(0, i + 1, FromQString(rows[i].first));
            grid->SetCells(1, i + 1, FromQString(rows[i].second));
        }
    }

    QPoint HeaderPoint(int col) { return grid->CellRect(col, 0).center(); }

    void PressHeader(int col, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget *header = grid->horizontalHeader()->viewport();
        QTest::mouseClick(header, button, {}, header->mapFrom(grid, HeaderPoint(col)));
    }

    // The arrow found in the header cell of a column, and which one it is.
    QPoint ArrowIn(int col, bool up)
    {
        const QImage image = grid->grab().toImage();
        return FindGlyph(image, up ? UpRows : DownRows, grid->CellRect(col, 0));
    }

    int CaptionWidth(int col) { return grid->fontMetrics().horizontalAdvance(ToQString(grid->Cells(col, 0))); }

private slots:
    void init()
    {
        dialogs = std::make_shared<RecordedDialogs>();
        window = ShowWindow(TestSettings(dialogs));
        grid = Control<TStrSortGrid>(window.get(), "SSG");
        Fill({{u"りんご"_qs, u"00000987"_qs}, {u"banana"_qs, u"00012345"_qs}, {u"Apple"_qs, u"00000010"_qs}});
    }
    void cleanup() { window.reset(); }

    void glyphsMatchTheirPixels()
    {
        for (const auto &[image, rows] :
             {std::pair{&TStrSortGrid::UpGlyph(), UpRows}, std::pair{&TStrSortGrid::DownGlyph(), DownRows}}) {
            QCOMPARE(image->size(), QSize(8, 9));
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 8; ++x)
                    QCOMPARE(QColor(image->pixel(x, y)), QColor(Colour(rows[y][x])));
        }
        // One cache for the whole program.
        QCOMPARE(&TStrSortGrid::UpGlyph(), &TStrSortGrid::UpGlyph());
    }

    void theFormMakesABothWaysGrid() { QCOMPARE(grid->SortOps(), TStrSortGrid::soBoth); }

    void headerPressesSortAndAlternate()
    {
        QVERIFY(ArrowIn(1, false).isNull());
        PressHeader(1);
        QCOMPARE(Column(*grid, 1), (QStringList{u"00012345"_qs, u"00000987"_qs, u"00000010"_qs}));
        QCOMPARE(Column(*grid, 0), (QStringList{u"banana"_qs, u"りんご"_qs, u"Apple"_qs}));
        QCOMPARE(grid->SortCol(), 1);
        QVERIFY(!grid->Ascending());
        const QRect cell = grid->CellRect(1, 0);
        QCOMPARE(ArrowIn(1, false), QPoint(cell.left() + 1 + CaptionWidth(1) + 10, cell.top() + 2));

        PressHeader(1);
        QCOMPARE(Column(*grid, 1), (QStringList{u"00000010"_qs, u"00000987"_qs, u"00012345"_qs}));
        QCOMPARE(ArrowIn(1, true), QPoint(cell.left() + 1 + CaptionWidth(1) + 10, cell.top() + 2));
        QVERIFY(ArrowIn(1, false).isNull());

        // The direction toggles across columns: the next press is descending again.
        PressHeader(0);
        QCOMPARE(Column(*grid, 0), (QStringList{u"りんご"_qs, u"banana"_qs, u"Apple"_qs}));
        QCOMPARE(grid->SortCol(), 0);
        QVERIFY(!ArrowIn(0, false).isNull());
        QVERIFY(ArrowIn(1, true).isNull() && ArrowIn(1, false).isNull());
    }

    void anyButtonSortsAndADoublePressSortsTwice()
    {
        PressHeader(1, Qt::RightButton);
        QVERIFY(!grid->Ascending());
        QCOMPARE(Column(*grid, 1).first(), u"00012345"_qs);
        QWidget *header = grid->horizontalHeader()->viewport();
        const QPoint at = header->mapFrom(grid, HeaderPoint(1));
        // A widget sees a double press as press, release, double-click, release.
        QTest::mouseClick(header, Qt::LeftButton, {}, at);
        QTest::mouseDClick(header, Qt::LeftButton, {}, at);
        QVERIFY(!grid->Ascending());
        QCOMPARE(Column(*grid, 1).first(), u"00012345"_qs);
    }

    void aPressOnADataRowOnlySelects()
    {
        const QStringList before = Column(*grid, 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->viewport()->mapFrom(grid, grid->CellRect(0, 3).center()));
        QCOMPARE(grid->Row(), 3);
        QCOMPARE(Column(*grid, 0), before);
        QVERIFY(!grid->SortShown());
    }

    void aBlankGridShowsTheIndicatorOnly()
    {
        grid->SetRowCount(2);
        grid->SetCells(0, 1, "");
        grid->SetCells(1, 1, "");
        PressHeader(0);
        QVERIFY(grid->SortShown());
        QCOMPARE(grid->RowCount(), 2);
        QVERIFY(!ArrowIn(0, false).isNull());
    }

    void spacingMovesTheArrow()
    {
        grid->SetSpacing(30);
        PressHeader(0);
        const QRect cell = grid->CellRect(0, 0);
        QCOMPARE(ArrowIn(0, false), QPoint(cell.left() + 1 + CaptionWidth(0) + 30, cell.top() + 2));
    }

    void sortOptions()
    {
        grid->SetSortOps(TStrSortGrid::soUponly);
        PressHeader(1);
        PressHeader(1);
        QVERIFY(grid->Ascending());
        QCOMPARE(Column(*grid, 1).first(), u"00000010"_qs);
        grid->SetSortOps(TStrSortGrid::soDownOnly);
        PressHeader(0);
        PressHeader(0);
        QVERIFY(!grid->Ascending());
        QCOMPARE(Column(*grid, 0).first(), u"りんご"_qs);
        // A grid that does not sort does not react to presses at all.
        grid->SetSortOps(TStrSortGrid::soNon);
        const QStringList before = Column(*grid, 0);
        const int row = grid->Row();
        PressHeader(1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->viewport()->mapFrom(grid, grid->CellRect(0, 2).center()));
        QCOMPARE(Column(*grid, 0), before);
        QCOMPARE(grid->SortCol(), 0);
        QCOMPARE(grid->Row(), row);
    }

    void suspendedSortingLeavesRowsInPlace()
    {
        const QStringList before = Column(*grid, 0);
        {
            TSortSuspension suspended(*grid);
            PressHeader(1);
            QCOMPARE(Column(*grid, 0), before);
            QVERIFY(!grid->SortShown());
        }
        PressHeader(1);
        QVERIFY(Column(*grid, 0) != before);
    }
};

int main(int argc, char *argv[])
{
    HitTallyApplication app(argc, argv);
    TestSortGrid test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_sortgrid.moc"
