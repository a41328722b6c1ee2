#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// What the pages say of the sources beyond their indexes, as the fetches
// know it: the attributions the licences ask for, the names of fetched
// corpora, and the catalogue's entry of the dictionary the words are cut
// with.

#include <map>
#include <string>
#include <vector>

struct TSourceNotes {
    // The attributions the licences of the sources ask for.
    std::vector<std::string> credits;
    // The names of corpora fetched from the catalogue, by source path;
    // any other source goes by its file's or folder's name.
    std::map<std::string, std::string> names;
    // The catalogue's name of the dictionary the words are cut with, where
    // the catalogue lists it (a system with none installed); empty
    // elsewhere.
    std::string dictionaryEntry = {};
};
