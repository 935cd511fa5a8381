/*
 * Walks the clips in order, noting in a hash map which clip first claims each file, and reports
 * the first file claimed a second time.
 */
#include "delivery/NameCollisions.h"

#include <unordered_map>

namespace clop::delivery
{

std::optional<juce::String> nameCollision(const std::vector<PlannedFiles>& run)
{
    std::unordered_map<std::string, size_t> owner; // file -> the first clip that writes it
    for (size_t clip = 0; clip < run.size(); ++clip)
    {
        for (const auto& file : run[clip].files)
        {
            const auto [first, fresh] = owner.emplace(file.toStdString(), clip);
            if (fresh)
                continue;
            // `shown` may be empty or shorter than `files`, in which case the key itself is
            // displayed. A file listed twice in one clip is shown by its first spelling, as
            // indexOf stops there.
            const auto index = run[clip].files.indexOf(file);
            const auto& name = index < run[clip].shown.size() ? run[clip].shown[index] : file;
            if (first->second == clip)
                return "Two outputs name the same file: " + name + " (twice in " + run[clip].clip + ").";
            return "Two outputs name the same file: " + name + " (" + run[first->second].clip + " and " +
                   run[clip].clip + ").";
        }
    }
    return std::nullopt;
}

} // namespace clop::delivery
