#include "audio/sources/SoundBank.h"

#include "audio/sources/AudioFormats.h"
#include "audio/sources/SaddleSlicing.h"
#include "audio/sources/SampleDecoding.h"
#include "settings/ParameterLists.h"

#include <stdexcept>
#include <string_view>

namespace clop
{
namespace
{
[[noreturn]] void bankError()
{
    throw std::runtime_error("sounds.bin");
}
} // namespace

juce::File defaultBankFile()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("sounds.bin");
}

SoundBank::SoundBank(std::span<const BankEntry> directory) : SoundBank(defaultBankFile(), directory) {}

SoundBank::SoundBank(const juce::File& bankFile, std::span<const BankEntry> directory)
    : bankDirectory(directory)
{
    registerAudioFormats(formats);

    if (!bankFile.existsAsFile() || !bankFile.loadFileAsData(bankData))
        bankData.reset();
}

SamplePtr SoundBank::loadBankEntry(const BankEntry& row, bool normalise, bool analyse) const
{
    if (row.offset < 0 || row.size < 0 ||
        static_cast<std::int64_t>(row.offset) + static_cast<std::int64_t>(row.size) >
            static_cast<std::int64_t>(bankData.getSize()))
        bankError();

    const auto* bytes = static_cast<const char*>(bankData.getData()) + row.offset;
    auto stream = std::make_unique<juce::MemoryInputStream>(bytes, static_cast<size_t>(row.size), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::move(stream)));

    const auto path = juce::String::fromUTF8(row.name);
    auto sample =
        makeSample(std::move(reader), path.fromLastOccurrenceOf("/", false, false), normalise, analyse);
    sample->builtIn = true;
    return sample;
}

SampleList SoundBank::loadSurfaceSamples(int surfaceIndex, bool normalise) const
{
    const std::string_view folder = surfaceIndex >= 0 && surfaceIndex < static_cast<int>(surfaceNames.size())
                                        ? surfaceNames[surfaceIndex]
                                        : "";
    const std::string prefix = "hoof_samples/" + std::string(folder) + "/";

    SampleList result;
    for (const auto& row : bankDirectory)
        if (std::string_view(row.name).starts_with(prefix))
            result.push_back(loadBankEntry(row, normalise, true));
    return result;
}

void SoundBank::ensureSaddleBank()
{
    for (size_t i = 0; i < saddleRecording.size(); ++i)
    {
        if (saddleRecording[i] != nullptr)
            continue;

        if (firstSaddleRow + i >= bankDirectory.size())
            bankError();

        auto recording = loadBankEntry(bankDirectory[firstSaddleRow + i], false, false);
        auto slices =
            findSaddleSlices(recording->audio, recording->sampleRate, saddleRuleFor(static_cast<int>(i)));

        saddleSlices[i] = std::move(slices);
        saddleRecording[i] = std::move(recording);
    }
}

} // namespace clop
