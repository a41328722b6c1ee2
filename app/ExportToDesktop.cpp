// The export: the results grid, in the order it shows its rows, written as
// HitTally.csv in the desktop folder.
#include "app/CsvFile.h"
#include "app/TFHitTally.h"
#include "grid/StrSortGrid.h"
#include "platform/AppServices.h"
#include "platform/TextFile.h"
#include "ui_TFHitTally.h"

#include <QFileInfo>

#include <cerrno>

void TFHitTally::BFileClick()
{
    const TDisabledControls disabled{ui->BRun, ui->BFile};
    const TCursorGuard hourglass;
    // Rows are written by position: a sort now would write some twice.
    const TSortSuspension noSorting(*ui->SSG);

    // A desktop folder that is not there is named, in words, before
    // anything is written.
    const QString folder = settings_.DesktopFolder();
    if (folder.isEmpty())
        throw TIOError(ENOENT, QStringLiteral("デスクトップのフォルダーが見つかりません").toStdString());
    if (!QFileInfo(folder).isDir())
        throw TIOError(ENOENT, QStringLiteral("デスクトップのフォルダーがありません: %1").arg(folder).toStdString());
    TMessagePump pump;
    // Paths go to the system in UTF-8 on every system (Qt's own encoding of
    // file names on Linux; on Windows, the wide calls take it from there), so
    // that a folder of any characters is written to.
    WriteCsvFile((folder + QStringLiteral("/HitTally.csv")).toUtf8().toStdString(), ui->SSG->Data(),
                 [&pump] { pump.Pump(); });
}
