#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// The pages handed to the server, each by its answer's file
// (…Answer.cpp), which reads the request, asks the corpus and sends what
// the page's own file (…Page.cpp) makes of it:
//   /hws/search   the results page (ResultsAnswer), in its forms by lemma
//                 (LemmaAnswer) and of lines sorted by their context
//                 (SortedLinesAnswer)
//   /doc          the document view (DocumentAnswer)
//   /compare      the comparison, GET and POST (CompareAnswer)
//   /around       what surrounds a keyword (AroundAnswer)
//   /export       every place a keyword occurs (ExportAnswer)
//   /             the search form a browser starts from (HomeAnswer)

#include "service/http/ResultsService.h"
#include "service/pages/PageContext.h"
#include "words/DocumentWords.h"

#include <httplib.h>

#include <string>

// Every page, answered from the context, which outlives the serving.
void ServePages(TResultsService &service, TPageContext &context);

void ServeResultsPage(TResultsService &service, TPageContext &context);
void ServeDocumentPage(TResultsService &service, TPageContext &context);
void ServeComparePage(TResultsService &service, TPageContext &context);
void ServeAroundPage(TResultsService &service, TPageContext &context);
void ServeExport(TResultsService &service, TPageContext &context);
void ServeHomePage(TResultsService &service);

// The results page counted by lemma, with its occurrences where asked.
void AnswerByLemma(TPageContext &context, const httplib::Request &request, httplib::Response &response,
                   const std::string &keyword, bool occurrences);
// The results page's lines of the first documents, sorted by their context.
void AnswerSortedLines(TPageContext &context, const httplib::Request &request, httplib::Response &response,
                       const std::string &keyword, const TContextSort &sort);
