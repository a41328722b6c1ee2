#pragma once
// A string grid: a table of code page 932 texts with one fixed header row
// (row 0) that stays in place while the data rows (1 .. RowCount-1) scroll.
// Every cell, the header row included, is painted through DrawCell, and
// every mouse press reaches MouseDown first, so a derived grid can change
// both. The header row is drawn by the view's horizontal header.

#include "text/GridData.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QImage;

struct TGridDrawState {
    bool Selected = false;
    bool Focused = false;
    bool Fixed = false;
};

// What a cell painter draws with: brush and font colours already chosen
// for the cell's state, and the few drawing operations the grid offers.
class TGridCanvas {
public:
    TGridCanvas(QPainter &painter, const QFont &font);

    QColor BrushColor;
    QColor FontColor;

    void FillRect(const QRect &rect);
    // Text laid out from the rectangle's top edge, aligned left or right,
    // not wrapped and clipped to the rectangle.
    void DrawText(std::string_view text, const QRect &rect, Qt::Alignment horizontal);
    // The rectangle that text needs when laid out from rect's top-left corner.
    QRect CalcRect(std::string_view text, const QRect &rect) const;
    // Text with its top-left corner at (x, y), on the brush colour.
    void TextOut(int x, int y, std::string_view text);
    void Draw(int x, int y, const QImage &image);

private:
    QPainter &painter_;
};

class TStringGrid : public QTableView {
    Q_OBJECT
    // Settable from the form.
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
public:
    explicit TStringGrid(QWidget *parent = nullptr);
    ~TStringGrid() override;
    Q_DISABLE_COPY_MOVE(TStringGrid)

    int ColCount() const { return data_.ColCount(); }
    void SetColCount(int count);
    int RowCount() const { return data_.RowCount(); }
    void SetRowCount(int count);

    const std::string &Cells(int col, int row) const { return data_.Cell(col, row); }
    void SetCells(int col, int row, std::string text);

    // Widths and heights of the cells themselves; the 1-pixel grid line
    // after each cell comes on top.
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);

    // Direct access for work over many cells at once (a sort); call
    // DataChanged() afterwards so the view refreshes once.
    TGridData &Data() { return data_; }
    const TGridData &Data() const { return data_; }
    void DataChanged();

    // The cell under a point given in the grid's own coordinates.
    bool MouseToCell(int x, int y, int &col, int &row) const;
    // A cell's rectangle in the grid's own coordinates, without grid lines.
    QRect CellRect(int col, int row) const;
    // The data row that holds the current selection (0 when there is none).
    int Row() const;

    // The colour of the fixed header row.
    QColor FixedColor() const;

    // Valid while a cell is being painted.
    TGridCanvas &Canvas();
    std::function<void(int ACol, int ARow, const QRect &Rect, TGridDrawState State)> OnDrawCell;

protected:
    // Paints one cell: the ordinary painting (fill and text), then OnDrawCell.
    virtual void DrawCell(int ACol, int ARow, const QRect &Rect, TGridDrawState State);
    // The ordinary press handling: selection and focus as the view does them.
    virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Model;
    class FixedRow;
    class CellPainter;

    QColor GridLineColor() const;
    void PaintCell(QPainter *painter, int col, int row, const QRect &rect, TGridDrawState state);
    void ResetModel(const std::function<void()> &change);

    TGridData data_;
    int defaultRowHeight_ = 24;
    std::unique_ptr<Model> model_;
    TGridCanvas *canvas_ = nullptr;
    bool passPressOn_ = false;
};
