// Targets that name one of our own descriptors: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N and any links to them.
#pragma once

#include <string>

namespace files {

// The descriptor of this process that path names, through /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N and any links to them; -1 for a path
// that names none. What such a name leads to is the descriptor's file, which
// is written through the descriptor and never replaced.
[[nodiscard]] int OwnDescriptorNamed(const std::string& path);

}  // namespace files
