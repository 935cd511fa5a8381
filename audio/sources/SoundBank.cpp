/*
 * Serves decoded recordings from one in-memory image of the bank file. The constructor maps or
 * copies the file once, and every decode here then goes through loadBankEntry, which checks a row
 * against the image and reads it through its own stream. Surface samples are spread over the
 * shared worker pool and returned to the caller. The saddle pair is kept in the object instead:
 * ensureSaddleBank fills the empty slots from the cache file when it matches, and otherwise
 * decodes them and writes the cache.
 */
#include "audio/sources/SoundBank.h"

#include "audio/sources/AudioFormats.h"
#include "audio/sources/RecordingReader.h"
#include "audio/sources/SaddleCache.h"
#include "audio/sources/SaddleSlicing.h"
#include "audio/sources/SampleDecoding.h"
#include "audio/sources/WorkerPool.h"
#include "settings/ParameterLists.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace clop
{
namespace
{
[[noreturn]] void bankError()
{
    throw std::runtime_error("sounds.bin");
}

// The sum is formed in 64 bits before it is compared. A row may end exactly at the end of the
// image: in 100 bytes, offset 90 with size 10 fits and size 11 does not.
bool rowInside(const BankEntry& row, size_t imageSize)
{
    return row.offset >= 0 && row.size >= 0 &&
           static_cast<std::int64_t>(row.offset) + static_cast<std::int64_t>(row.size) <=
               static_cast<std::int64_t>(imageSize);
}

juce::String entryName(const BankEntry& row)
{
    // A name without a slash comes back whole.
    return juce::String::fromUTF8(row.name).fromLastOccurrenceOf("/", false, false);
}

// Decodes and slices saddle recording `index`.
void loadSaddle(const SoundBank& bank, size_t index, SamplePtr& recording, std::vector<double>& slices)
{
    // Neither normalised nor analysed: the slices are found in the audio as decoded.
    auto sample = bank.loadBankEntry(bank.directory()[SoundBank::firstSaddleRow + index], false, false);
    slices = findSaddleSlices(sample->audio, sample->sampleRate, saddleRuleFor(static_cast<int>(index)));
    // Moved last, because slicing still reads the sample and a throw there must leave the
    // recording null.
    recording = std::move(sample);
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
    // Done before the early return below, so the registry is filled even when there is no bank
    // file.
    registerAudioFormats(formats);

    if (!bankFile.existsAsFile() || bankFile.getSize() <= 0)
        return;
    mappedBank = std::make_unique<juce::MemoryMappedFile>(bankFile, juce::MemoryMappedFile::readOnly);
    // A mapping that covers only part of the file is rejected too, and the copy below is tried
    // instead.
    if (mappedBank->getData() != nullptr && mappedBank->getSize() == static_cast<size_t>(bankFile.getSize()))
    {
        bankData.data = mappedBank->getData();
        bankData.size = mappedBank->getSize();
        return;
    }
    mappedBank.reset();
    // If this fails as well, the image stays null with size 0, and rowInside turns away every row
    // that has a length.
    if (bankFile.loadFileAsData(copiedBank))
    {
        bankData.data = copiedBank.getData();
        bankData.size = copiedBank.getSize();
    }
}

SamplePtr SoundBank::loadBankEntry(const BankEntry& row, bool normalise, bool analyse) const
{
    // Must come before the pointer arithmetic, which relies on the offset and size lying inside
    // the image.
    if (!rowInside(row, bankData.getSize()))
        bankError();

    const auto* bytes = static_cast<const char*>(bankData.getData()) + row.offset;
    // The false makes the stream read the image in place, so the image has to outlive the reader
    // built on it.
    auto stream = std::make_unique<juce::MemoryInputStream>(bytes, static_cast<size_t>(row.size), false);
    auto sample =
        makeSample(openRecordingReader(formats, std::move(stream)), entryName(row), normalise, analyse);
    sample->builtIn = true;
    return sample;
}

SampleList SoundBank::loadSurfaceSamples(int surfaceIndex, bool normalise) const
{
    // The range is checked before the cast, so a negative index never reaches surfaceNames.
    const std::string_view folder = surfaceIndex >= 0 && surfaceIndex < static_cast<int>(surfaceNames.size())
                                        ? surfaceNames[static_cast<size_t>(surfaceIndex)]
                                        : "";
    // The closing slash keeps a folder from also matching longer names that begin with it, as
    // "grass" would "grassland".
    const std::string prefix = "hoof_samples/" + std::string(folder) + "/";

    std::vector<const BankEntry*> rows;
    for (const auto& row : bankDirectory)
        if (std::string_view(row.name).starts_with(prefix))
            rows.push_back(&row);

    // The takes decode side by side; the list keeps the bank's order, and a failure is the first take's in
    // that order, as decoding them one by one would report.
    SampleList result(rows.size());
    std::vector<std::exception_ptr> errors(rows.size());
    // Each item writes only its own slot in result and errors, so no lock is needed. Exceptions
    // are caught inside the item because the pool would stop starting items after the first one;
    // this way every row is tried.
    WorkerPool::shared().run(rows.size(),
                             [&](size_t i, size_t)
                             {
                                 try
                                 {
                                     result[i] = loadBankEntry(*rows[i], normalise, true);
                                 }
                                 catch (...)
                                 {
                                     errors[i] = std::current_exception();
                                 }
                             });
    for (const auto& error : errors)
        if (error != nullptr)
            std::rethrow_exception(error);
    return result;
}

void SoundBank::ensureSaddleBank()
{
    if (saddleRecording[0] != nullptr && saddleRecording[1] != nullptr)
        return;

    // The cache only stands in for rows that lie inside the bank; anything else fails as decoding would.
    std::optional<std::uint64_t> key;
    std::array<juce::String, 2> names;
    // Both rows must exist: with the first at 142, the directory needs at least 144 entries.
    if (firstSaddleRow + 1 < bankDirectory.size())
    {
        const auto& general = bankDirectory[firstSaddleRow];
        const auto& walk = bankDirectory[firstSaddleRow + 1];
        if (rowInside(general, bankData.getSize()) && rowInside(walk, bankData.getSize()))
        {
            const auto image = bankData.bytes();
            // Built from the still encoded bytes, so a cache hit needs no decoding. The subspans
            // are valid only because both rows passed rowInside.
            key = saddleCacheKey(
                image.subspan(static_cast<size_t>(general.offset), static_cast<size_t>(general.size)),
                image.subspan(static_cast<size_t>(walk.offset), static_cast<size_t>(walk.size)), formats);
            names = {entryName(general), entryName(walk)};
        }
    }

    const auto cacheFile = saddleCacheFile();
    removeStaleSaddleCacheTemporaries(cacheFile.getParentDirectory());
    if (key.has_value())
    {
        if (auto cached = readSaddleCache(cacheFile, *key, names))
        {
            for (size_t i = 0; i < saddleRecording.size(); ++i)
            {
                // A slot that is already filled keeps its own recording and slices, so the two
                // stay a pair.
                if (saddleRecording[i] != nullptr)
                    continue;
                saddleSlices[i] = std::move(cached->slices[i]);
                saddleRecording[i] = std::move(cached->recordings[i]);
            }
            return;
        }
    }

    // Throws when a recording fails, so the cache is written only with both slots filled.
    decodeSaddleRecordings();

    // A cache that cannot be written only costs the next run its decoding.
    if (key.has_value())
        writeSaddleCache(cacheFile, *key, {saddleRecording, saddleSlices});
}

void SoundBank::decodeSaddleRecordings()
{
    std::array<SamplePtr, 2> recordings;
    SaddleSlices slices;
    std::array<std::exception_ptr, 2> errors;
    // Writes only to the locals at its own index and merely reads the members, so two threads can
    // run it at once.
    const auto load = [&](size_t i)
    {
        if (saddleRecording[i] != nullptr)
            return;
        // An exception that left a thread's function would end the process, so it is carried back
        // in errors.
        try
        {
            if (firstSaddleRow + i >= bankDirectory.size())
                bankError();
            loadSaddle(*this, i, recordings[i], slices[i]);
        }
        catch (...)
        {
            errors[i] = std::current_exception();
        }
    };

    // The two long recordings decode side by side.
    std::optional<std::thread> walkThread;
    // With just one recording missing, a second thread would gain nothing: one of the two load
    // calls returns at once.
    if (saddleRecording[0] == nullptr && saddleRecording[1] == nullptr)
    {
        try
        {
            walkThread.emplace(load, size_t{1});
        }
        catch (const std::system_error&)
        {
            // When no thread can be started, the walk recording is decoded on this thread after
            // the general one.
            walkThread.reset();
        }
    }
    load(0);
    if (walkThread.has_value())
        walkThread->join();
    else
        load(1);

    // Filled and failed in order: the general recording's error wins, and a failure of the walk recording
    // keeps the general one.
    for (size_t i = 0; i < saddleRecording.size(); ++i)
    {
        if (saddleRecording[i] != nullptr)
            continue;
        // If only the walk recording failed, slot 0 is already filled here, and a later call
        // decodes the walk recording alone.
        if (errors[i] != nullptr)
            std::rethrow_exception(errors[i]);
        saddleSlices[i] = std::move(slices[i]);
        saddleRecording[i] = std::move(recordings[i]);
    }
}

} // namespace clop
