#pragma once
// A name in a folder that points at another name in it, switched from one
// target to the next in one step: a reader finds the old target or the new,
// never neither, and a switch cut short leaves the old. The index keeps a
// source's generation in use this way. A symbolic link on POSIX systems; on
// Windows, where a symbolic link takes a right most users lack, a small
// file that holds the target's name.

#include <string>
#include <system_error>

// Points link at target (a name beside it). The name link + ".new" is used
// on the way and is what a switch cut short leaves.
std::error_code SwitchLink(const std::string &link, const std::string &target);

// The name link points at, or empty where there is no link.
std::string LinkTarget(const std::string &link);
