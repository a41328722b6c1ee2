// The results page counted by lemma (/hws/search?by=lemma).
#include "service/http/HtmlAnswer.h"
#include "service/pages/LemmaPage.h"
#include "service/pages/Pages.h"

#include <chrono>

// Calls corpus.lemmas without testing it: ServeResultsPage comes here only where it is set. The
// answer and its frame are made under one lock and timed together; the page is built after the
// lock is released.
void AnswerByLemma(TPageContext &context, const httplib::Request &request, httplib::Response &response,
                   const std::string &keyword, bool occurrences)
{
    TSearchResult found;
    TLemmaCounter::TAnswer answer;
    {
        const std::lock_guard<std::mutex> one(context.searching);
        const auto began = std::chrono::steady_clock::now();
        answer = context.corpus.lemmas(keyword);
        found = LemmaResult(LemmaFrame(context.corpus, keyword, answer, occurrences), answer);
        // Set last, since LemmaResult gives back a copy of the frame.
        found.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    SendHtml(request, response, LemmaResultsPage(keyword, found, answer, context.SourceNotes()));
}
