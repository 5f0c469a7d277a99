/*
 * Decides which files a folder walk takes and finds clashes between files by their places.
 * FindClashes marks repeated sources first, then groups the targets of the files left, then checks
 * each target against sources and against the other targets. The result's indexes match those of
 * both spans.
 */
#include "RunPlan.h"

#include <map>

bool IsWalkSource(Command command, std::u16string_view path) noexcept
{
    // The rule that picks the window's page for a dropped file.
    const bool encrypted = PageForDroppedFile(path) == Page::Deszyfrowanie;
    // Decrypt takes files whose page would be Deszyfrowanie, and encrypt takes all other files.
    return encrypted == (command == Command::Decrypt);
}

std::vector<ClashFound> FindClashes(std::span<const std::optional<PlaceKey>> sources,
                                    std::span<const std::optional<PlaceKey>> targets)
{
    std::vector<ClashFound> found(sources.size());
    std::map<PlaceKey, std::size_t> firstSource;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i])
            continue;
        // try_emplace keeps the first index. With sources A, B, A, file 2 gets {SameFileAsEarlier,
        // 0}.
        const auto [place, fresh] = firstSource.try_emplace(*sources[i], i);
        if (!fresh)
            found[i] = {Clash::SameFileAsEarlier, place->second};
    }
    // Among the files that are run, the first two that share each target.
    std::map<PlaceKey, std::vector<std::size_t>> byTarget;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] && found[i].clash == Clash::None)
            byTarget[*targets[i]].push_back(i);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!targets[i] || found[i].clash != Clash::None)
            continue;
        // A target that is the file's own source is not counted here and falls through to the
        // shared-target check.
        if (const auto source = firstSource.find(*targets[i]); source != firstSource.end() && source->second != i) {
            found[i] = {Clash::TargetIsAnotherSource, source->second};
            continue;
        }
        const std::vector<std::size_t>& sharing = byTarget[*targets[i]];
        // If files 1 and 3 share a target, file 1 gets other 3 and file 3 gets other 1, so both
        // are held back.
        if (sharing.size() > 1)
            found[i] = {Clash::TargetOfAnotherSource, sharing[0] != i ? sharing[0] : sharing[1]};
    }
    return found;
}
