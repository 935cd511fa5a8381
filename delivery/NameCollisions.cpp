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
            if (first->second == clip)
                return run[clip].clip + " would write " + file + " twice.";
            return "Two clips would be written to " + file + ": " + run[first->second].clip + " and " +
                   run[clip].clip + ".";
        }
    }
    return std::nullopt;
}

} // namespace clop::delivery
