#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// Compressing the service's pages: with gzip, once, here, and only for a
// client that accepts it.

#include <httplib.h>

// Sends the response's body as prepared here: gzip-compressed when the
// request accepts gzip, with its length. Left to itself the HTTP library
// compresses every page with brotli at its highest quality, which took the
// service several milliseconds a page, more than answering the search.
void SendAsPrepared(const httplib::Request &request, httplib::Response &response);
