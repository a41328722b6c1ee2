#pragma once
// The sort arrows pixel by pixel, and finding one in a picture of the grid.

#include <QImage>
#include <QPoint>
#include <QRect>

namespace glyphs {

// S silver, D dark grey, W white.
inline const char *const Up[9] = {"SSSSSSSS", "SSSDWSSS", "SSDSSWSS", "SSDSSWSS", "SDSSSSWS",
                                  "SDSSSSWS", "DSSSSSSW", "WWWWWWWW", "SSSSSSSS"};
inline const char *const Down[9] = {"SSSSSSSS", "DDDDDDDW", "DSSSSSSW", "SDSSSSWS", "SDSSSSWS",
                                    "SSDSSWSS", "SSDSSWSS", "SSSDWSSS", "SSSSSSSS"};

inline QRgb Colour(char c)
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
inline QPoint Find(const QImage &image, const char *const rows[9], const QRect &area)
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

} // namespace glyphs
