// The file a result is written into before it has the target's name: an
// unnamed file given a name by its descriptor, or, where the file system has
// no unnamed files, a named one that the signal handler knows.
#pragma once

#include <sys/types.h>

#include <string>

namespace files {

struct TemporaryRecord;

// Creates a new file under a fresh temporary name in the folder whose
// descriptor is folder, and records the name for the signal handler. Returns
// the descriptor, or -1 with errno set.
int CreateNamedTemporary(int folder, mode_t mode, std::string& name, TemporaryRecord*& record);

// Gives the unnamed file fd the name name in folder; fails with EEXIST if it
// is taken.
int LinkUnnamed(int fd, int folder, const std::string& name);

}  // namespace files
