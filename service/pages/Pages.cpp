/*
 * Hooks the page handlers to the service; all but the home page's are given the one context.
 */
#include "service/pages/Pages.h"

void ServePages(TResultsService &service, TPageContext &context)
{
    ServeResultsPage(service, context);
    ServeDocumentPage(service, context);
    ServeComparePage(service, context);
    ServeExport(service, context);
    ServeAroundPage(service, context);
    ServeHomePage(service);
}
