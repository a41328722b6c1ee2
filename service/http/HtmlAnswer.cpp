/*
 * Sets a finished UTF-8 page as the answer's body, converted to Shift_JIS on request so that bytes
 * and declared charset agree, before SendAsPrepared takes over.
 */
#include "service/http/HtmlAnswer.h"

#include "service/http/Compression.h"
#include "service/http/PageText.h"

void SendHtml(const httplib::Request &request, httplib::Response &response, const std::string &utf8Page, bool shiftJis)
{
    if (shiftJis)
        response.set_content(ShiftJisPage(utf8Page), "text/html; charset=Shift_JIS");
    else
        response.set_content(utf8Page, "text/html; charset=UTF-8");
    SendAsPrepared(request, response);
}
