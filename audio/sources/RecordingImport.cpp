#include "audio/sources/RecordingImport.h"

#include "audio/sources/ImpactSplitting.h"
#include "audio/sources/RecordingReader.h"
#include "audio/sources/SampleDecoding.h"

#include <filesystem>

namespace clop
{
namespace
{
// Thrown for the refusals made before anything is decoded; any other exception means undecodable.
struct Refused
{
    ImportSkip reason;
};

SampleList importOne(const SoundBank& bank, const juce::File& file, ImportMode mode, bool normalize)
{
    // Only regular files (or links to them): opening a FIFO would block until someone writes to it, and a
    // device such as /dev/zero never ends.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error) || error)
        throw Refused{ImportSkip::notRegularFile};

    if (file.getSize() > maxRecordingFileBytes)
        throw Refused{ImportSkip::tooLarge};

    auto reader = openRecordingReader(bank.formats, file);
    SamplePtr sample = makeSample(std::move(reader), file.getFileName(), normalize, true);

    if (mode == ImportMode::split)
        return splitImpacts(sample);
    return {sample};
}
} // namespace

ImportResult importRecordings(const SoundBank& bank, const juce::StringArray& paths, ImportMode mode,
                              bool normalize)
{
    ImportResult result;

    for (const auto& path : paths)
    {
        try
        {
            // Relative or empty paths are not files the user picked; juce::File would assert on them.
            if (!juce::File::isAbsolutePath(path))
                throw Refused{ImportSkip::notAbsolutePath};

            auto pieces = importOne(bank, juce::File(path), mode, normalize);
            result.samples.insert(result.samples.end(), pieces.begin(), pieces.end());
        }
        catch (const Refused& refused)
        {
            result.skipped.push_back({path, refused.reason});
        }
        catch (...)
        {
            result.skipped.push_back({path, ImportSkip::undecodable});
        }
    }
    return result;
}

} // namespace clop
