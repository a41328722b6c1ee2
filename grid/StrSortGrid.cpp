/*
 * Turns a press on a header cell into a sort of the rows below it, and paints that column's header
 * with an arrow. MouseDown records the column, its caption and the direction, then sorts and
 * reports the change; DrawCell reads the same fields when the header is painted. The arrow images
 * are loaded at their first use, once the resources holding them are registered.
 */
#include "grid/StrSortGrid.h"

#include "grid/RowSort.h"

#include <QHeaderView>
#include <stdexcept>

// The glyphs live in this static library, so nothing registers them by
// itself; Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterGlyphs()
{
    Q_INIT_RESOURCE(glyphs);
}

namespace {

QImage LoadGlyph(const QString &resource)
{
    // The comma expression gives the static a value to hold, so registration runs once, and before
    // the image below is opened.
    static const bool registered = (RegisterGlyphs(), true);
    (void)registered;
    QImage image(resource);
    // QImage reports a failed load as a null image. Throwing leaves the caller's static
    // uninitialised, so the next call tries again.
    if (image.isNull())
        throw std::runtime_error("arrow glyph missing from the program's resources");
    return image;
}

} // namespace

TStrSortGrid::TStrSortGrid(QWidget *parent) : TStringGrid(parent) {}

void TStrSortGrid::SetSpacing(int Value)
{
    if (Value != FSpacing)
        FSpacing = Value;
}

const QImage &TStrSortGrid::UpGlyph()
{
    static const QImage glyph = LoadGlyph(QStringLiteral(":/BBUP.bmp"));
    return glyph;
}

const QImage &TStrSortGrid::DownGlyph()
{
    static const QImage glyph = LoadGlyph(QStringLiteral(":/BBDOWN.bmp"));
    return glyph;
}

void TStrSortGrid::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // In this mode the press is not passed to the base class, while a suspended grid still passes
    // it on below.
    if (FSortOps == soNon)
        return;
    int ACol = -1;
    int ARow = -1;
    MouseToCell(X, Y, ACol, ARow);
    if (ARow == 0 && !sortingSuspended_) {
        FSortCol = ACol;
        FSortShown = true;
        FSortCaption = Cells(ACol, 0);
        switch (FSortOps) {
        case soUponly:
            FAscending = true;
            break;
        case soDownOnly:
            FAscending = false;
            break;
        case soBoth:
            // The direction is shared by all columns and starts as ascending, so the first press
            // sorts descending, and a press on another column flips it again.
            FAscending = !FAscending;
            break;
        case soNon:
            break;
        }
        // Row 0 is the header and stays put. With no data rows the range is 1 to 0, which SortRows
        // ignores.
        SortRows(Data(), 1, RowCount() - 1, ACol, FAscending);
        DataChanged();
    }
    TStringGrid::MouseDown(Button, Shift, X, Y);
}

void TStrSortGrid::DrawCell(int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    TStringGrid::DrawCell(ACol, ARow, Rect, State);
    if (ACol != FSortCol || ARow != 0 || !FSortShown || FSortCaption.empty())
        return;
    TGridCanvas &canvas = Canvas();
    // Wipes what the base class has just drawn, so that caption and arrow can be laid out
    // together.
    canvas.FillRect(Rect);
    canvas.BrushColor = FixedColor();
    const int width = canvas.CalcRect(FSortCaption, Rect).width();
    // A caption 40 pixels wide with a spacing of 10 puts the arrow 51 pixels from the cell's left
    // edge; the 1 matches the caption's own indent below.
    canvas.Draw(Rect.left() + 1 + width + FSpacing, Rect.top() + 2, FAscending ? UpGlyph() : DownGlyph());
    canvas.BrushColor = FixedColor();
    canvas.TextOut(Rect.left() + 1, Rect.top() + 2, FSortCaption);
}
