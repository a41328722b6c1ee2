#pragma once
// The files of a source that an index run passed over (not text, too large,
// broken…), kept beside the generation it made with the reason and the
// file's time and size, so that the next run does not read an unchanged one
// again (which would make a new generation of an unchanged source, a copy
// of its whole index, at every look) and still names it as passed over.

#include "index/SearchIndex.h"

#include <map>
#include <string>

struct TSkippedFile {
    TIndexedFile stamp;
    std::string why;
};
using TSkippedFiles = std::map<std::string, TSkippedFile>;

// What a generation's run passed over; none when it kept no record (a
// generation made before these were kept, or a damaged record).
TSkippedFiles ReadSkippedFiles(const std::string &generation);
// Keeps the record in the generation (none written when there are none).
void WriteSkippedFiles(const std::string &generation, const TSkippedFiles &files);
// Whether a reason may pass with no change to the file (a file that could
// not be opened for a while, one written to while it was read): such a
// file is tried again at every run.
bool MayPassUnchanged(const std::string &why);
