#pragma once
// Writing files that may hold secrets (settings files with a password, even an enciphered one)
// so that no other account can read them.
#include <sys/types.h>
#include <string>
#include <string_view>

namespace quarnel {

// Replaces the whole content of `path` with `bytes`, in place: a link stays a link, and the
// file keeps its owner and, unless `ownerOnly`, its mode. A new file is made with `newMode`
// (less the umask). With `ownerOnly` a file that others may read or write loses those rights
// before its content is touched; when that cannot be done the write fails with the old content
// intact. Raises "Cannot write file \"<path>\": <reason>".
void WriteFileContent(const std::string& path, std::string_view bytes, bool ownerOnly,
                      mode_t newMode = 0600);

// The permission bits of an existing file; -1 when it cannot be read.
int FileMode(const std::string& path);

}  // namespace quarnel
