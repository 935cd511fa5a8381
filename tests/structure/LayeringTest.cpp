#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace
{

// The layers from the bottom up. A file may include its own layer and those below it, never one above. In
// the interface the editor sits over the controls, the platform glue and the artwork, which never include it.
const std::vector<juce::String> layers{
    "model", "settings", "planner", "audio/sources", "audio/render", "audio/output", "presets", "delivery",
    "scene", "session",  "ui/art",  "ui/platform",   "ui/controls",  "ui/editor",    "app"};

int layerOf(const juce::String& path)
{
    // The slash keeps a folder that merely begins like a layer from matching: "ui/Dial.h" gives 8,
    // "uikit/Dial.h" gives -1.
    for (int i = (int)layers.size() - 1; i >= 0; --i)
        if (path.startsWith(layers[(size_t)i] + "/"))
            return i;
    return -1;
}

TEST(Layering, EveryProjectIncludeIsRootRelativeAndPointsDownward)
{
    const juce::File root(CLOPWRIGHT_SOURCE_DIR);
    std::vector<juce::String> problems;
    // Every source under a layer's top folder, so that a file outside the listed layers (one left in ui/
    // itself, say) is reported instead of going unchecked.
    juce::StringArray folders;
    for (const auto& layer : layers)
        folders.addIfNotAlreadyThere(layer.upToFirstOccurrenceOf("/", false, false));
    for (const auto& folder : folders)
    {
        for (const auto& file :
             root.getChildFile(folder).findChildFiles(juce::File::findFiles, true, "*.h;*.cpp"))
        {
            const auto path = file.getRelativePathFrom(root).replaceCharacter('\\', '/');
            const int own = layerOf(path);
            if (own < 0)
            {
                problems.push_back(path + ": in no layer");
                continue;
            }
            juce::StringArray lines;
            lines.addLines(file.loadFileAsString());
            for (const auto& line : lines)
            {
                if (!line.trimStart().startsWith("#include \""))
                    continue;
                const auto target =
                    line.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false);
                const int included = layerOf(target);
                if (included < 0 || !root.getChildFile(target).existsAsFile())
                    problems.push_back(path + ": not root-relative: " + target);
                else if (included > own)
                    problems.push_back(path + ": includes upward: " + target);
            }
        }
    }
    for (const auto& problem : problems)
        ADD_FAILURE() << problem;
}

} // namespace
