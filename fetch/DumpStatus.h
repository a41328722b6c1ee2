#pragma once
// Finding a wiki's newest complete dump: the dated folders its dump folder
// lists, and in each folder's published status (dumpstatus.json) whether a
// job is done and the files it made, with their sizes and checksums.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct TDumpFile {
    std::string name; // a plain file name, checked: no '/', no "..", no control characters
    std::string url;  // in the dated folder the status came from
    long long size = 0;
    std::string sha1; // lower case, or empty when the status gives none
};

// A status that says nothing usable, in words.
class TDumpStatusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The dated folders (eight digits) a wiki's dump folder listing links to,
// newest first.
std::vector<std::string> DumpDates(std::string_view listing);

// The files of the job in a dated folder's status, when the job is done;
// folderUrl is the dated folder's address (ending in '/'), to which the
// files' names are joined. Throws TDumpStatusError when the status is not
// JSON, has no such job, the job is not done or lists no files, or a file
// has a name that is no plain file name or no size.
std::vector<TDumpFile> DoneDumpFiles(std::string_view status, const std::string &job, const std::string &folderUrl);

// Whether a name from outside can be a file's name in a folder of ours.
bool IsPlainFileName(std::string_view name);
