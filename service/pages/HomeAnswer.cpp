#include "service/http/HtmlAnswer.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"

// "/": the search form, to a browser the one-time link let in.
void ServeHomePage(TResultsService &service)
{
    service.HandleHome(
        [](const httplib::Request &request, httplib::Response &response) { SendHtml(request, response, HomePage()); });
}
