#pragma once
// The key that proves a client belongs to the user who runs the results
// service. It lives in a file only that user can read: the service makes it
// at its first start, the program reads it and sends it with every request
// to the local service. Another local account, or a web page in a browser,
// cannot read the file and so gets neither counts nor text.

#include <string>
#include <string_view>

// The header that carries the key with a request.
inline constexpr const char *OwnerKeyHeader = "X-HitTally-Key";

// Where the key file lives: $XDG_RUNTIME_DIR/hittally (a folder of the
// user's own that goes at logout) when that is set, otherwise
// $XDG_CONFIG_HOME/hittally, otherwise ~/.config/hittally.
std::string OwnerKeyFolder();
std::string OwnerKeyFile();

// The key, made when there is none yet: 64 hexadecimal digits from the
// system's random source, in a file of mode 0600 in a folder of mode 0700.
// Throws std::runtime_error when the folder or file cannot be made, or when
// either belongs to someone else or others could read it.
std::string LoadOrMakeOwnerKey();

// The key as it stands, or empty when there is none or the file is not the
// user's own alone.
std::string ReadOwnerKey();

// Whether a key offered by a client is the key, in time that does not
// depend on where they differ.
bool IsOwnerKey(std::string_view offered, std::string_view key);

// A fresh random text of 2 × bytes hexadecimal digits, for keys and tokens.
std::string RandomHex(std::size_t bytes);
