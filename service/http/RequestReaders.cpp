/*
 * Reads single query values for page handlers and tells them whether to go on. The number readers
 * fall back to the caller's value, while the sort and counting readers answer 400 through the
 * service and return false, after which the handler must just return.
 */
#include "service/http/RequestReaders.h"

#include <charconv>

long long NumberText(const std::string &text, long long fallback)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" is caught by the end check;
    // a number too large sets the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return fallback;
    return value;
}

long long NumberParameter(const httplib::Request &request, const char *name, long long fallback)
{
    // A missing parameter reads as empty text, which also gives the fallback.
    return NumberText(request.get_param_value(name), fallback);
}

bool ReadSortParameter(const TResultsService &service, const httplib::Request &request, httplib::Response &response,
                       std::optional<TContextSort> &sort)
{
    // Without the parameter, sort keeps whatever the caller put in it.
    if (!request.has_param("sort"))
        return true;
    sort = ReadContextSort(request.get_param_value("sort"));
    if (sort)
        return true;
    service.SendRefused(request, response, 400,
                        "sort は R1、R2、R3（右の 1〜3 語目）か L1、L2、L3（左の 1〜3 語目）です。");
    return false;
}

bool ReadCountingParameter(const TResultsService &service, const httplib::Request &request, httplib::Response &response,
                           bool &byLemma)
{
    // Only a missing parameter means "string"; an empty "by=" is refused.
    const std::string by = request.has_param("by") ? request.get_param_value("by") : "string";
    byLemma = by == "lemma";
    if (by == "string" || byLemma)
        return true;
    service.SendRefused(request, response, 400, BadCountingText);
    return false;
}
