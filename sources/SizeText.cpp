/*
 * Scales by powers of 1000, not 1024: 1,500,000 bytes give "1.5 MB".
 */
#include "sources/SizeText.h"

QString SizeText(double bytes)
{
    if (bytes >= 1e9)
        return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 1);
    if (bytes >= 1e6)
        return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(bytes / 1e3, 0, 'f', 0);
}
