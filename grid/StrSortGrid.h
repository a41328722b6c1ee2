#pragma once
// A string grid that sorts its data rows when a header cell is pressed and
// marks the sorted column's header with an up or down arrow.

#include "platform/StringGrid.h"

#include <QImage>

#include <string>

class TStrSortGrid : public TStringGrid {
    Q_OBJECT
    Q_PROPERTY(TSortops SortOps READ SortOps WRITE SetSortOps)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
public:
    // What a header press does: reverse the direction each time, always
    // ascending, always descending, or nothing at all.
    enum TSortops { soBoth, soUponly, soDownOnly, soNon };
    Q_ENUM(TSortops)

    explicit TStrSortGrid(QWidget *parent = nullptr);

    TSortops SortOps() const { return FSortOps; }
    void SetSortOps(TSortops value) { FSortOps = value; }
    // Gap in pixels between the header text and the arrow; takes effect at
    // the next repaint.
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);

    int SortCol() const { return FSortCol; }
    bool SortShown() const { return FSortShown; }
    bool Ascending() const { return FAscending; }

    // While rows are being filled or written by position, a header press
    // must not re-order them; selection and scrolling still work.
    void SetSortingSuspended(bool suspended) { sortingSuspended_ = suspended; }
    bool SortingSuspended() const { return sortingSuspended_; }

    // The arrow glyphs, loaded once and shared by every grid.
    static const QImage &UpGlyph();
    static const QImage &DownGlyph();

protected:
    void DrawCell(int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;

private:
    int FSortCol = 0;
    std::string FSortCaption;
    bool FSortShown = false;
    bool FAscending = true;
    TSortops FSortOps = soBoth;
    int FSpacing = 10;
    bool sortingSuspended_ = false;
};

// Suspends header sorting of a grid for as long as it lives.
class TSortSuspension {
public:
    explicit TSortSuspension(TStrSortGrid &grid) : grid_(grid), was_(grid.SortingSuspended())
    {
        grid_.SetSortingSuspended(true);
    }
    ~TSortSuspension() { grid_.SetSortingSuspended(was_); }
    Q_DISABLE_COPY_MOVE(TSortSuspension)

private:
    TStrSortGrid &grid_;
    bool was_;
};
