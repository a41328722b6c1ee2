/*
 * Gives the process's real and effective user ids. Text is compared with the real id's plain
 * decimal form, so "01000" does not match 1000.
 */
#include "system/CurrentUser.h"

#include <sys/types.h>
#include <type_traits>
#include <unistd.h>

static_assert(std::is_same_v<uid_t, TUserId>, "a user's number is the system's own type");

TUserId CurrentUserId()
{
    return ::getuid();
}

TUserId EffectiveUserId()
{
    return ::geteuid();
}

std::string UserIdText(const TUserId &user)
{
    return std::to_string(user);
}

bool IsCurrentUserText(std::string_view text)
{
    return text == UserIdText(CurrentUserId());
}
