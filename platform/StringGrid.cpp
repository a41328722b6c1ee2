/*
 * Shows a table of code page 932 texts in a QTableView, with grid row 0 drawn by the horizontal
 * header and grid row r shown as view row r - 1. Model converts the texts from data_ on request.
 * The header's paintSection and the delegate's paint both end in PaintCell, which picks the
 * colours, sets canvas_ and calls the virtual DrawCell. Presses on both viewports go through
 * eventFilter to MouseDown, and passPressOn_ then decides whether the view gets them. New counts
 * go through ResetModel, while changed texts only send signals.
 */
#include "platform/StringGrid.h"

#include "platform/QtText.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <stdexcept>

namespace {
constexpr int GridLineWidth = 1;
constexpr int DefaultColWidth = 64;
} // namespace

// ---- canvas ---------------------------------------------------------------

TGridCanvas::TGridCanvas(QPainter &painter, const QFont &font) : painter_(painter)
{
    painter_.setFont(font);
}

void TGridCanvas::FillRect(const QRect &rect)
{
    painter_.fillRect(rect, BrushColor);
}

void TGridCanvas::DrawText(std::string_view text, const QRect &rect, Qt::Alignment horizontal)
{
    // Intersecting keeps the clip already set on the painter, and restore brings it back, so later
    // drawing in the cell is not cut to this rectangle.
    painter_.save();
    painter_.setClipRect(rect, Qt::IntersectClip);
    painter_.setPen(FontColor);
    painter_.drawText(rect, static_cast<int>(horizontal | Qt::AlignTop), ToQString(text));
    painter_.restore();
}

QRect TGridCanvas::CalcRect(std::string_view text, const QRect &rect) const
{
    // The huge box keeps the text from being limited by rect, of which only the top-left corner
    // counts; the result can be larger than rect.
    const QRect needed = painter_.fontMetrics().boundingRect(QRect(rect.topLeft(), QSize(1 << 20, 1 << 20)),
                                                             Qt::AlignLeft | Qt::AlignTop, ToQString(text));
    return QRect(rect.topLeft(), needed.size());
}

void TGridCanvas::TextOut(int x, int y, std::string_view text)
{
    const QString qtext = ToQString(text);
    const QRect box(x, y, painter_.fontMetrics().horizontalAdvance(qtext), painter_.fontMetrics().height());
    painter_.fillRect(box, BrushColor);
    painter_.setPen(FontColor);
    painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop, qtext);
}

void TGridCanvas::Draw(int x, int y, const QImage &image)
{
    painter_.drawImage(QPoint(x, y), image);
}

// ---- model: data rows are the view's rows, row 0 is its header --------------

class TStringGrid::Model : public QAbstractTableModel {
public:
    explicit Model(TStringGrid &grid) : grid_(grid) {}

    int rowCount(const QModelIndex &parent) const override
    {
        // The header row is not counted, so 5 grid rows give 4 view rows, and an empty table gives
        // 0 instead of -1.
        return parent.isValid() ? 0 : std::max(0, grid_.data_.RowCount() - 1);
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : grid_.data_.ColCount(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return ToQString(grid_.data_.Cell(index.column(), index.row() + 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || grid_.data_.RowCount() == 0)
            return {};
        return ToQString(grid_.data_.Cell(section, 0));
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // Row 0 belongs to the header, which has a signal of its own; grid row 3 is announced as view
    // row 2.
    void CellChanged(int col, int row)
    {
        if (row == 0) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex i = index(row - 1, col);
            emit dataChanged(i, i, {Qt::DisplayRole});
        }
    }
    void AllChanged()
    {
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount({}) - 1));
        // dataChanged needs two valid corner indexes, which a table with only the header row or
        // without columns cannot give.
        if (rowCount({}) > 0 && columnCount({}) > 0)
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1), {Qt::DisplayRole});
    }

private:
    TStringGrid &grid_;
};

// ---- the fixed header row -------------------------------------------------

class TStringGrid::FixedRow : public QHeaderView {
public:
    explicit FixedRow(TStringGrid &grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid)
    {
        setSectionsClickable(false);
        setSectionsMovable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(GridLineWidth);
        setDefaultSectionSize(DefaultColWidth + GridLineWidth);
    }

    QSize sizeHint() const override
    {
        return QSize(QHeaderView::sizeHint().width(), grid_.defaultRowHeight_ + GridLineWidth);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The section's rectangle includes its grid lines, so the cell gives up the last pixel
        // column and row, where the two lines are drawn below.
        const QRect cell = rect.adjusted(0, 0, -GridLineWidth, -GridLineWidth);
        grid_.PaintCell(painter, logicalIndex, 0, cell, TGridDrawState{false, false, true});
        painter->save();
        painter->setPen(grid_.GridLineColor());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }

private:
    TStringGrid &grid_;
};

// ---- data cells -------------------------------------------------------------

class TStringGrid::CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(TStringGrid &grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TGridDrawState state;
        state.Selected = option.state.testFlag(QStyle::State_Selected);
        state.Focused = option.state.testFlag(QStyle::State_HasFocus);
        grid_.PaintCell(painter, index.column(), index.row() + 1, option.rect, state);
    }

private:
    TStringGrid &grid_;
};

// ---- the grid -----------------------------------------------------------------

TStringGrid::TStringGrid(QWidget *parent) : QTableView(parent), data_(5, 5), model_(std::make_unique<Model>(*this))
{
    setModel(model_.get());
    setHorizontalHeader(new FixedRow(*this));
    setItemDelegate(new CellPainter(*this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(GridLineWidth);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setTabKeyNavigation(false); // Tab moves on to the next control
    setCornerButtonEnabled(false);
    // Comes after setHorizontalHeader, because it fixes the height of the header installed at that
    // moment.
    SetDefaultRowHeight(defaultRowHeight_);
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
}

TStringGrid::~TStringGrid()
{
    // The view must let go of the model before the model goes.
    setModel(nullptr);
}

QColor TStringGrid::GridLineColor() const
{
    // This is the hint QTableView takes for its own grid, so the lines in the header match those
    // between the data cells.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

QColor TStringGrid::FixedColor() const
{
    return palette().color(QPalette::Button);
}

// A reset clears the view's current index and selection, so the row is remembered and selected
// again, cut to the rows that are left: view row 7 with RowCount set to 5 becomes view row 3.
// Without a current row the first one is selected. The change must run between BeginReset and
// EndReset, which tell the view to drop what it knew of the old table.
void TStringGrid::ResetModel(const std::function<void()> &change)
{
    const int keepRow = currentIndex().isValid() ? currentIndex().row() : 0;
    model_->BeginReset();
    change();
    model_->EndReset();
    const int rows = model_->rowCount({});
    if (rows > 0)
        selectRow(std::min(keepRow, rows - 1));
}

void TStringGrid::SetColCount(int count)
{
    ResetModel([&] { data_.SetColCount(count); });
}

void TStringGrid::SetRowCount(int count)
{
    if (count == data_.RowCount())
        return;
    ResetModel([&] { data_.SetRowCount(count); });
}

void TStringGrid::SetCells(int col, int row, std::string text)
{
    if (col < 0 || row < 0 || col >= data_.ColCount() || row >= data_.RowCount())
        throw std::out_of_range("grid cell out of range");
    data_.SetCell(col, row, std::move(text));
    model_->CellChanged(col, row);
}

int TStringGrid::ColWidths(int col) const
{
    return horizontalHeader()->sectionSize(col) - GridLineWidth;
}

void TStringGrid::SetColWidths(int col, int width)
{
    horizontalHeader()->resizeSection(col, width + GridLineWidth);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    // Stored first because the header's sizeHint reads it. A height of 24 makes the header and a
    // default data row 25 pixels high.
    defaultRowHeight_ = height;
    verticalHeader()->setDefaultSectionSize(height + GridLineWidth);
    horizontalHeader()->setFixedHeight(height + GridLineWidth);
}

void TStringGrid::DataChanged()
{
    // Announces texts only: a changed row or column count needs the reset done by SetRowCount and
    // SetColCount.
    model_->AllChanged();
}

// Tries the header first, then the data viewport, and turns the point into the coordinates of the
// one that contains it. View row 0 is reported as row 1. Anywhere else, or past the last row or
// column, both outputs are -1.
bool TStringGrid::MouseToCell(int x, int y, int &col, int &row) const
{
    col = -1;
    row = -1;
    const QPoint p(x, y);
    const QHeaderView *header = horizontalHeader();
    if (header->isVisible() && header->geometry().contains(p)) {
        col = header->logicalIndexAt(p.x() - header->x());
        row = col >= 0 ? 0 : -1;
    } else if (viewport()->geometry().contains(p)) {
        const QPoint v = p - viewport()->pos();
        const int r = rowAt(v.y());
        col = columnAt(v.x());
        row = r >= 0 ? r + 1 : -1;
    }
    if (col < 0 || row < 0) {
        col = row = -1;
        return false;
    }
    return true;
}

QRect TStringGrid::CellRect(int col, int row) const
{
    if (row == 0) {
        const QHeaderView *header = horizontalHeader();
        // The section position already allows for horizontal scrolling; adding the header's own
        // position turns it into grid coordinates.
        return QRect(header->x() + header->sectionViewportPosition(col), header->y(),
                     header->sectionSize(col) - GridLineWidth, header->height() - GridLineWidth);
    }
    // The view's rectangle for a cell already leaves out its grid lines.
    return visualRect(model_->index(row - 1, col)).translated(viewport()->pos());
}

int TStringGrid::Row() const
{
    return currentIndex().isValid() ? currentIndex().row() + 1 : 0;
}

TGridCanvas &TStringGrid::Canvas()
{
    if (!canvas_)
        throw std::logic_error("the grid's canvas is only there while a cell is painted");
    return *canvas_;
}

// The canvas is a local, so canvas_ must be cleared on both ways out, or Canvas() would hand out a
// dead object. An exception from DrawCell or OnDrawCell must also undo the painter's save before
// it is passed on.
void TStringGrid::PaintCell(QPainter *painter, int col, int row, const QRect &rect, TGridDrawState state)
{
    painter->save();
    TGridCanvas canvas(*painter, font());
    const QPalette &pal = palette();
    if (state.Fixed) {
        canvas.BrushColor = FixedColor();
        canvas.FontColor = pal.color(QPalette::ButtonText);
    } else if (state.Selected) {
        // Naming the Active group keeps the highlight of selected rows the same when the window is
        // inactive.
        canvas.BrushColor = pal.color(QPalette::Active, QPalette::Highlight);
        canvas.FontColor = pal.color(QPalette::Active, QPalette::HighlightedText);
    } else {
        canvas.BrushColor = pal.color(QPalette::Base);
        canvas.FontColor = pal.color(QPalette::Text);
    }
    canvas_ = &canvas;
    try {
        DrawCell(col, row, rect, state);
    } catch (...) {
        canvas_ = nullptr;
        painter->restore();
        throw;
    }
    canvas_ = nullptr;
    painter->restore();
}

// Fill and text use the colours the canvas has at this moment, so an override that changes them
// before calling this recolours the cell. OnDrawCell comes last and draws over both.
void TStringGrid::DrawCell(int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    TGridCanvas &canvas = Canvas();
    canvas.FillRect(Rect);
    canvas.DrawText(Cells(ACol, ARow), Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft);
    if (OnDrawCell)
        OnDrawCell(ACol, ARow, Rect, State);
}

// An override that does not call this keeps the press from the view's own selection handling.
void TStringGrid::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    passPressOn_ = true;
}

bool TStringGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A widget sees a double press as press, release, double-click: the
    // double-click is the second press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *source = qobject_cast<QWidget *>(watched);
        if (source == viewport() || source == horizontalHeader()->viewport()) {
            const auto *press = static_cast<QMouseEvent *>(event);
            const QPoint at = source->mapTo(this, press->position().toPoint());
            // Cleared before each call, so a value left from an earlier press cannot let this one
            // through; returning true stops the event here.
            passPressOn_ = false;
            MouseDown(press->button(), press->modifiers(), at.x(), at.y());
            return !passPressOn_;
        }
    }
    return QTableView::eventFilter(watched, event);
}
