#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// What the service's JSON APIs (the kept sources, the fetches) share: an
// answer never cached, and a request's body read as a small JSON object
// that must hold a text field.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

// A request's body is a small JSON object: a larger one is not read.
inline constexpr std::size_t MaxJsonBody = 64 * 1024;

inline void AnswerJson(httplib::Response &response, int status, const nlohmann::json &body)
{
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

// The body as a JSON object whose field is text that is not empty; false,
// with 400 and the words of what was wanted, when it is not.
inline bool ReadJsonObject(const httplib::Request &request, httplib::Response &response, const char *field,
                           const char *wanted, nlohmann::json &body)
{
    if (request.body.size() <= MaxJsonBody)
        body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains(field) || !body[field].is_string() ||
        body[field].get<std::string>().empty()) {
        AnswerJson(response, 400, {{"error", wanted}});
        return false;
    }
    return true;
}
