#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// A page sent as the answer to a request: in UTF-8, or in Shift_JIS for
// the results page the program reads, compressed where the client accepts
// it.

#include <httplib.h>

#include <string>

void SendHtml(const httplib::Request &request, httplib::Response &response, const std::string &utf8Page,
              bool shiftJis = false);
