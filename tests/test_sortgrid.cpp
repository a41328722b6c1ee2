// The sortable grid of the real window: header presses, the arrows they
// draw, and the sort options.
#include "Glyphs.h"
#include "TestSupport.h"
#include "platform/AppServices.h"

#include <QFile>
#include <QXmlStreamReader>

// Drives the window's grid with simulated mouse presses, then checks row order, sort state and the
// pixels painted in the header. Qt Test calls init before each test and cleanup after it, so the
// window is opened, the grid pointer fetched and three known rows written each time. Row 0 holds
// the captions and data starts at row 1. Arrow checks grab the grid as an image and search one
// header cell for a glyph pattern, and a null point means no arrow there.
class TestSortGrid : public QObject, TWindowFixture {
    Q_OBJECT

    TStrSortGrid *grid = nullptr;

    void Fill(const QList<QPair<QString, QString>> &rows)
    {
        // One row more than the data, for the captions: three pairs make four rows, filled at 1 to
        // 3.
        grid->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (int i = 0; i < rows.size(); ++i) {
            grid->SetCells(0, i + 1, FromQString(rows[i].first));
            grid->SetCells(1, i + 1, FromQString(rows[i].second));
        }
    }

    // The leading :: picks the shared helper; without it the name would find this member instead.
    void PressHeader(int col, Qt::MouseButton button = Qt::LeftButton) { ::PressHeader(grid, col, button); }

    // The arrow found in the header cell of a column, and which one it is.
    QPoint ArrowIn(int col, bool up)
    {
        const QImage image = grid->grab().toImage();
        return glyphs::Find(image, up ? glyphs::Up : glyphs::Down, grid->CellRect(col, 0));
    }

    // Measured with the grid's own font, so expected arrow positions follow whatever font the
    // machine has.
    int CaptionWidth(int col) { return grid->fontMetrics().horizontalAdvance(ToQString(grid->Cells(col, 0))); }

private slots:
    void init()
    {
        Open();
        grid = Grid();
        // Padded to eight digits, the numbers sort the same as text and as values. Column 1 starts
        // in neither order, so a sort either way moves rows; column 0 already starts descending.
        Fill({{u"りんご"_qs, u"00000987"_qs}, {u"banana"_qs, u"00012345"_qs}, {u"Apple"_qs, u"00000010"_qs}});
    }
    void cleanup() { Close(); }

    void glyphsMatchTheirPixels()
    {
        // ArrowIn searches for these same patterns, so its answers mean something only while they
        // match the grid's images.
        for (const auto &[image, rows] :
             {std::pair{&TStrSortGrid::UpGlyph(), glyphs::Up}, std::pair{&TStrSortGrid::DownGlyph(), glyphs::Down}}) {
            QCOMPARE(image->size(), QSize(8, 9));
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 8; ++x)
                    QCOMPARE(QColor(image->pixel(x, y)), QColor(glyphs::Colour(rows[y][x])));
        }
    }

    // The class starts with the same value, so the window's grid alone
    // cannot show that the form sets it: the form is read as well.
    void theFormMakesABothWaysGrid()
    {
        QFile form(QStringLiteral(HITTALLY_FORM_FILE));
        QVERIFY(form.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&form);
        QString widget;
        QString sortOps;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Keeps the name of the last widget opened, so a property counts for SSG until another
            // widget starts. The reader steps into the value element last, once the names have
            // matched; otherwise it would skip elements of other properties.
            if (xml.name() == u"widget")
                widget = xml.attributes().value(u"name"_qs).toString();
            else if (xml.name() == u"property" && widget == u"SSG" &&
                     xml.attributes().value(u"name"_qs) == u"SortOps" && xml.readNextStartElement())
                sortOps = xml.readElementText();
        }
        // The loop also ends on malformed XML, so this tells a broken form from one without the
        // property.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(sortOps, u"TStrSortGrid::soBoth"_qs);
        QCOMPARE(grid->SortOps(), TStrSortGrid::soBoth);
    }

    void headerPressesSortAndAlternate()
    {
        QVERIFY(ArrowIn(1, false).isNull());
        PressHeader(1);
        QCOMPARE(Column(*grid, 1), (QStringList{u"00012345"_qs, u"00000987"_qs, u"00000010"_qs}));
        // The other column is checked to show that whole rows move, not just the cells of the
        // sorted column.
        QCOMPARE(Column(*grid, 0), (QStringList{u"banana"_qs, u"りんご"_qs, u"Apple"_qs}));
        QCOMPARE(grid->SortCol(), 1);
        QVERIFY(!grid->Ascending());
        const QRect cell = grid->CellRect(1, 0);
        // The arrow stands one pixel plus the caption width plus the spacing, here 10, from the
        // cell's left edge: a cell at 100 with a 40 pixel caption puts it at 151.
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
        const QPoint at = header->mapFrom(grid, grid->CellRect(1, 0).center());
        // A widget sees a double press as press, release, double-click, release.
        QTest::mouseClick(header, Qt::LeftButton, {}, at);
        // The right press sorted descending and the click ascending, so the double-click has to
        // turn the order once more for the checks below to hold.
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
        // Alternating presses would go down and then up from here, so the second press shows that
        // the direction stays descending.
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
        // Still 0 from the presses before, so the press on column 1 was not even recorded.
        QCOMPARE(grid->SortCol(), 0);
        QCOMPARE(grid->Row(), row);
    }

    void suspendedSortingLeavesRowsInPlace()
    {
        const QStringList before = Column(*grid, 0);
        {
            TSortSuspension suspended(*grid);
            // Column 1, because a first sort on column 0 would leave these rows as they are and
            // prove nothing.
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
    // Widgets need the application object, so it is made before the test and, being declared
    // first, destroyed after it.
    THitTallyApplication app(argc, argv);
    TestSortGrid test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_sortgrid.moc"
