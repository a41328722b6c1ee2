#pragma once
// Aozora Bunko's published list of its works (the extended list of every
// work by person, a CSV file in a zip): which works' copyright has expired
// and where the zip of each one's text is, so that they can be fetched one
// by one into a folder that is then counted in as one source.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct TAozoraTextZip {
    std::string card; // the person's folder: digits only
    std::string file; // the text's zip: a plain file name ending in .zip
    // Its path below the library's address ("cards/<card>/files/<file>"),
    // joined to the address the list came from, never taken as given.
    std::string Path() const { return "cards/" + card + "/files/" + file; }
};

// A list that cannot be used, in words.
class TAozoraListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TAozoraList {
    std::vector<TAozoraTextZip> works; // in the list's order, each once
    std::string newest;                // the latest date a text was updated, as eight digits, or empty
};

// The works of a list in CSV (UTF-8, with or without a byte-order mark)
// that anyone may copy: the work's copyright flag and that of every person
// named with it "なし", with a text zip on the library's own cards. Throws
// TAozoraListError when the CSV has no header with the columns needed.
TAozoraList FreeAozoraWorks(std::string_view csv);

// The CSV file held in the list's zip; throws TAozoraListError when the zip
// cannot be read, holds no .csv member, or that member is larger than
// maxBytes.
std::string AozoraListCsv(std::string_view zip, long long maxBytes);
