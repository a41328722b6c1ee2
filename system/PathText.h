#pragma once
// A path as the system's file calls take it, made from the program's text
// of it, and the text of one the system gives back. The program keeps every
// path as UTF-8 text (given on its command line, kept beside the index,
// shown on its pages); std::filesystem keeps it in the system's own form:
// on POSIX systems the bytes themselves, kept as they are even where they
// are no UTF-8; on Windows UTF-16, where a path made from a narrow string
// would take each byte of 資料 for a character of its own.

#include <filesystem>
#include <string>
#include <string_view>

// The path the text names.
std::filesystem::path PathOf(std::string_view text);
// The path's text, as the program keeps it.
std::string PathText(const std::filesystem::path &path);
// The path's text with '/' between its names, the one form a source's path
// is kept, compared and sent in: on POSIX systems the same as PathText; on
// Windows, which takes either separator, "C:\\資料" and "C:/資料" are one
// source, kept as the latter.
std::string GenericPathText(const std::filesystem::path &path);

// What the names a file keeps of files of its own (a zip's entries) are
// read as where the file does not say: nothing on POSIX systems, whose
// names are bytes and are taken as they are; UTF-8 on Windows, which would
// read them in its OEM code page, as no zip made here writes them.
const char *UnsaidNameCharset();
// The text of a name a library gives in the system's wide characters
// (libarchive's entry names, which Windows keeps in UTF-16); empty on POSIX
// systems, whose libraries give names as bytes, and for no name.
std::string WideNameText(const wchar_t *name);
