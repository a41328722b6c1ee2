#pragma once
// The references some tests compare with are the build machine's programs:
// Python scripts, Python's csv module, the `mecab` command. A Windows test
// under Wine can start a Linux program, but hands it none of the bytes it
// writes to the program's input, never sees it end and names files by
// Windows paths it cannot open; so on Windows those comparisons are
// skipped, and run on Linux alone.

namespace fixture {

#ifdef _WIN32
inline constexpr bool LinuxReferencesRun = false;
#else
inline constexpr bool LinuxReferencesRun = true;
#endif
inline constexpr const char *NoLinuxReferences =
    "the reference is a program of the build machine's, which a Windows test cannot run";

} // namespace fixture
