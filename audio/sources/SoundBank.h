#pragma once

#include "audio/sources/BankDirectory.h"
#include "model/Sample.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <memory>
#include <span>

namespace clop
{

// The bytes of the bank file, read-only: mapped from the file (only the pages that are decoded are ever
// read), or a copy of it where mapping is not possible. Empty when the file could not be read.
class BankImage
{
public:
    const void* getData() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }
    std::span<const std::byte> bytes() const noexcept { return {static_cast<const std::byte*>(data), size}; }

private:
    friend class SoundBank;
    const void* data = nullptr;
    size_t size = 0;
};

// The audio-format registry, the memory image of sounds.bin and the lazily loaded saddle recordings.
// After construction the registry and the image are only read, so the message thread and the render worker
// may decode at the same time, each through its own stream and reader.
class SoundBank
{
public:
    // Rows of the two saddle recordings in the directory: general, then walk.
    static constexpr size_t firstSaddleRow = 142;

    // Maps sounds.bin beside the running executable. A failed read leaves bankData empty; it is reported
    // only when an entry is decoded.
    explicit SoundBank(std::span<const BankEntry> directory = builtInBankDirectory());
    // Reads the given bank file instead (tests, tools).
    SoundBank(const juce::File& bankFile, std::span<const BankEntry> directory);

    // Decodes one row straight from the memory image. Throws "sounds.bin" for a row outside the image and
    // the entry's file name when it cannot be decoded.
    SamplePtr loadBankEntry(const BankEntry& row, bool normalise, bool analyse) const;
    // Every analysed built-in sample of a surface, in directory order; the first failing row aborts the call.
    SampleList loadSurfaceSamples(int surfaceIndex, bool normalise) const;
    // Loads and slices whichever saddle recording is still missing; throws "saddle" or a bank error.
    // Only one thread at a time calls it (the render worker, or the command line). The decoded recordings
    // and their slices come from the saddle cache when it holds this bank's; otherwise both are decoded
    // side by side and the cache is written for the next run.
    void ensureSaddleBank();

    std::span<const BankEntry> directory() const { return bankDirectory; }

    // Creating a reader does not change the registry; it is mutable so that decoding works on a const bank.
    mutable juce::AudioFormatManager formats;
    BankImage bankData;
    std::array<SamplePtr, 2> saddleRecording; // 0 general, 1 walk
    SaddleSlices saddleSlices;

private:
    void decodeSaddleRecordings();

    std::span<const BankEntry> bankDirectory;
    std::unique_ptr<juce::MemoryMappedFile> mappedBank;
    juce::MemoryBlock copiedBank; // only when the file cannot be mapped
};

// The bank file the application reads: sounds.bin in the folder of the running executable.
juce::File defaultBankFile();

} // namespace clop
