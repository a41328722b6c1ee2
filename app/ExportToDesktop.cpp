// The export: the results grid, in the order it shows its rows, written as
// HitTally.csv in the desktop folder.
#include "app/CsvFile.h"
#include "app/TFHitTally.h"
#include "grid/StrSortGrid.h"
#include "platform/AppServices.h"
#include "platform/TextFile.h"
#include "ui_TFHitTally.h"

#include <QFile>

#include <cerrno>

void TFHitTally::BFileClick()
{
    const TDisabledControls disabled{ui->BRun, ui->BFile};
    const TCursorGuard hourglass;
    // Rows are written by position: a sort now would write some twice.
    const TSortSuspension noSorting(*ui->SSG);

    const QString folder = settings_.DesktopFolder();
    if (folder.isEmpty())
        ThrowIOError(ENOENT);
    TMessagePump pump;
    WriteCsvFile(QFile::encodeName(folder + QStringLiteral("/HitTally.csv")).toStdString(), ui->SSG->Data(),
                 [&pump] { pump.Pump(); });
}
