#pragma once
// A size in bytes as the sources window and the 入手… dialog show it:
// "1.2 GB", "35.0 MB", "512 KB".

#include <QString>

QString SizeText(double bytes);
