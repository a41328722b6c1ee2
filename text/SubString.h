#pragma once
// Cutting a page's text at markers. Text is code page 932 bytes; a marker
// only matches where it starts on a character boundary.

#include <string>
#include <string_view>

// The part of text after the first marker; the whole text when it has none.
std::string TextAfter(std::string_view Marker, std::string_view Text);

// The part of Text before the first marker, and Text becomes the part after
// it. Without a marker: empty result and Text left as it was.
std::string CutBefore(std::string_view Marker, std::string &Text);
