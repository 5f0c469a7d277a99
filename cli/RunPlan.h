// What the tool decides of a run over many files before it writes anything,
// the same on every system: which file a folder's walk takes, and which
// files clash. What the file system says of each file (its place, what a
// walk finds) is asked by the caller.
#pragma once

#include "CommandRules.h"
#include "FileIdentity.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Whether a file a folder's walk found is a source of command: encrypt
// takes every name but those that end in ".enc" in any case, so that a
// second run does not encrypt twice; decrypt takes only those.
[[nodiscard]] bool IsWalkSource(Command command, std::u16string_view path) noexcept;

// Why a file of the run is not run.
enum class Clash {
    None,
    SameFileAsEarlier,      // named or reached before (the same name, a hard link): done once
    TargetIsAnotherSource,  // its result would replace another file of the run
    TargetOfAnotherSource,  // another file of the run has the same result
};

struct ClashFound {
    Clash clash = Clash::None;
    std::size_t other = 0;  // the file of the run it clashes with
};

// The clashes among a run's files, given where each one's source and target
// are (none: a standard stream, which clashes with nothing). A file that
// clashes both ways is told the first way.
[[nodiscard]] std::vector<ClashFound> FindClashes(std::span<const std::optional<PlaceKey>> sources,
                                                  std::span<const std::optional<PlaceKey>> targets);
