/*
 * Shows the catalogue's entries in a table and emits FetchAsked with the id of the chosen one.
 * Show keeps the entries it is given in entries_, and row n of the table is entry n of that array,
 * so the table must not be sorted or reordered on its own. The selection handler and SelectedId
 * both go from the row back to the entry through this correspondence.
 */
#include "sources/CatalogueDialog.h"

#include "sources/SizeText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Columns comes last and so is their number; the texts in Show are listed in this order.
enum TColumn { NameColumn, ContentColumn, SizeColumn, LicenceColumn, Columns };

} // namespace

TCatalogueDialog::TCatalogueDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("公開コーパスの入手"));
    table_ = new QTableWidget(0, Columns, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("名前"), QStringLiteral("内容"), QStringLiteral("大きさ"), QStringLiteral("ライセンス")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(ContentColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(SizeColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(LicenceColumn, QHeaderView::Interactive);
    table_->horizontalHeader()->resizeSection(LicenceColumn, 180);
    attribution_ = new QLabel(this);
    attribution_->setWordWrap(true);
    fetch_ = new QPushButton(QStringLiteral("入手"), this);
    // Stays off until the selection handler below finds an entry for the current row.
    fetch_->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(attribution_, 1);
    buttons->addWidget(fetch_);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("入手したコーパスは検索対象に加わり、索引ができると数えられます。"
                                                "ダウンロードはこの画面を閉じても続きます。"),
                                 this));
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(860, 400);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(fetch_, &QPushButton::clicked, this, [this] {
        // The id is looked up at the click, so it comes from the entries shown at that moment.
        const QString id = SelectedId();
        if (!id.isEmpty())
            emit FetchAsked(id);
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = table_->currentRow();
        // The current row is -1 when there is none, and may lie outside the entries; both give an
        // empty object, which turns the button off and clears the attribution.
        const QJsonObject entry = row >= 0 && row < entries_.size() ? entries_.at(row).toObject() : QJsonObject();
        fetch_->setEnabled(!entry.isEmpty());
        const QString attribution = entry.value(QStringLiteral("attribution")).toString();
        attribution_->setText(attribution.isEmpty() ? QString() : QStringLiteral("表示: %1").arg(attribution));
    });
}

void TCatalogueDialog::Show(const QJsonArray &entries)
{
    // Has to come before entries_ is replaced: SelectedId reads the row's id from that array, and
    // afterwards would give the id of whichever entry now has the row.
    const QString selected = SelectedId();
    entries_ = entries;
    table_->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        // A missing number reads as 0, which is shown as a dash below.
        const QJsonObject entry = entries.at(row).toObject();
        // An entry of a user's own may not say how large it is.
        const double size = entry.value(QStringLiteral("download_bytes")).toDouble();
        const QStringList texts{
            entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("description")).toString(),
            size > 0 ? SizeText(size) : QStringLiteral("—"), entry.value(QStringLiteral("licence")).toString()};
        for (int column = 0; column < Columns; ++column) {
            // Cells of rows just added have no item yet; the others keep theirs and only get new
            // texts. The table owns the items and deletes them with their rows.
            QTableWidgetItem *item = table_->item(row, column);
            if (!item)
                table_->setItem(row, column, item = new QTableWidgetItem);
            item->setText(texts[column]);
            item->setToolTip(texts[column]);
            if (column == SizeColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // Found again by id, so the selection follows its entry to another row.
        if (entry.value(QStringLiteral("id")).toString() == selected)
            table_->selectRow(row);
    }
    // The descriptions wrap, so the heights are known only once the texts are set.
    table_->resizeRowsToContents();
}

QString TCatalogueDialog::SelectedId() const
{
    // A table can have a current row with nothing selected, hence the last test.
    const int row = table_->currentRow();
    if (row < 0 || row >= entries_.size() || table_->selectedItems().isEmpty())
        return {};
    return entries_.at(row).toObject().value(QStringLiteral("id")).toString();
}
