#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// A keyword counted by lemma (語彙素), as the results page shows it: the
// lemmas it was counted by, the documents and occurrences in all and per
// source, and the forms found with their counts; or, where it cannot be
// counted so, its string count with why.

#include "service/pages/ResultsPage.h"
#include "words/LemmaCount.h"

#include <string>

// The count by lemma in the shape of a string count: the documents and
// (for a keyword of one term) the occurrences, in all and per source, from
// the answer, put in frame (the sources and their sizes). Where the answer
// is no count, frame is the string count, as it is.
TSearchResult LemmaResult(const TSearchResult &frame, const TLemmaCounter::TAnswer &answer);

// The lemmas a keyword was counted by: each term's words' lemmas joined by
// "＋", terms by a space; empty where it was counted as a string.
std::string LemmaText(const TLemmaCounter::TAnswer &answer);

// Why a keyword was counted as a string where a count by lemma was asked
// for (with how to get the dictionary, where there is none); empty where
// it was counted by lemma.
std::string CountedAsStringBecause(const TLemmaCounter::TAnswer &answer, const TSourceNotes &notes);

// The page (UTF-8).
std::string LemmaResultsPage(const std::string &keyword, const TSearchResult &result,
                             const TLemmaCounter::TAnswer &answer, const TSourceNotes &notes);
