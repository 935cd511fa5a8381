// Brings every WAV clip of a folder to a loudness target twice, as the gain alone does (held back by the
// true-peak ceiling) and with the true-peak limiter, writes both as 48 kHz / 24-bit WAVs and prints one
// table row per clip: the loudness and true peak of each written file by libebur128 and, when ffmpeg is
// installed, by ffmpeg's own ebur128 meter, and the limiter's largest gain reduction.
//
//   clopwright_loudness_table IN_DIR OUT_DIR [TARGET_LUFS [CEILING_DBTP]]
//
// OUT_DIR gets plain/ and limited/ with a file per clip.

#include "audio/output/AudioFileWriter.h"
#include "audio/output/LimitedLoudness.h"
#include "audio/output/Loudness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace
{

// Integrated loudness in LUFS and true peak in dBTP, taken from ffmpeg's printed text and so only
// as fine as the digits it prints.
struct FfmpegReading
{
    double lufs = 0.0;
    double dbtp = 0.0;
};

// ffmpeg's summary: "I:  -23.0 LUFS" and, under "True peak:", "Peak:  -1.2 dBFS".
std::optional<FfmpegReading> ffmpegMeter(const juce::File& file)
{
    // ffmpeg logs the meter's summary to standard error, so 2>&1 is needed for the pipe to see it.
    // "-f null -" throws the decoded audio away, and peak=true adds the true-peak part of the
    // summary.
    const auto command = "ffmpeg -hide_banner -nostats -i " + file.getFullPathName().quoted() +
                         " -filter_complex ebur128=peak=true -f null - 2>&1";
    // With pclose as the deleter the pipe is closed and the child waited for on each way out;
    // unique_ptr does not call it when popen returned null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.toRawUTF8(), "r"), pclose);
    if (pipe == nullptr)
        return std::nullopt;
    juce::String output;
    char line[4096];
    // A line longer than the buffer arrives in pieces of 4095 characters, which the appending
    // joins again.
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr)
        output << line;
    // The running lines that the filter logs before its summary carry "I:" values too; only what
    // follows the last "Summary:" holds the final figures.
    const auto summary = output.fromLastOccurrenceOf("Summary:", false, false);
    if (summary.isEmpty())
        return std::nullopt;
    FfmpegReading reading;
    // getDoubleValue reads the leading number and ignores the unit after it.
    reading.lufs = summary.fromFirstOccurrenceOf("I:", false, false).trim().getDoubleValue();
    // The search is case-sensitive, so the heading "True peak:" is passed over and the "Peak:"
    // line below it is the first match.
    reading.dbtp = summary.fromFirstOccurrenceOf("Peak:", false, false).trim().getDoubleValue();
    return reading;
}

// Reads a whole WAV into a two-channel float buffer. Another channel count gives nullopt and
// leaves rate as it was.
std::optional<juce::AudioBuffer<float>> readWav(const juce::File& file, int& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return std::nullopt;
    juce::AudioBuffer<float> buffer(2, (int)reader->lengthInSamples);
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    rate = (int)reader->sampleRate;
    return buffer;
}

// Fixed two decimals for the table cells: -23.456 prints as -23.46.
juce::String number(double value)
{
    return juce::String(value, 2);
}

} // namespace

// Exit status: 2 for a bad command line, 1 when a clip was skipped or failed its check or a file
// could not be written, otherwise 0.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: clopwright_loudness_table IN_DIR OUT_DIR [TARGET_LUFS [CEILING_DBTP]]\n";
        return 2;
    }
    // getChildFile returns an absolute argument as it is, so only relative paths are resolved
    // against the working directory.
    const juce::File in(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    const double target = argc > 3 ? juce::String(argv[3]).getDoubleValue() : -23.0;
    const double ceiling = argc > 4 ? juce::String(argv[4]).getDoubleValue() : -1.0;
    const auto plainFolder = out.getChildFile("plain"), limitedFolder = out.getChildFile("limited");
    plainFolder.createDirectory();
    limitedFolder.createDirectory();

    // The search does not enter subfolders. Its order depends on the file system, so sorting keeps
    // the rows comparable between runs.
    auto files = in.findChildFiles(juce::File::findFiles, false, "*.wav");
    files.sort();
    std::cout
        << "| clip | target | plain: reached | plain: true peak | limited: reached | limited: true peak "
           "| gain | largest reduction | ffmpeg: reached | ffmpeg: true peak | passes |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    int failures = 0;
    for (const auto& file : files)
    {
        int rate = 0;
        auto buffer = readWav(file, rate);
        // An unsuitable clip counts as a failure but the run goes on, whereas a failed write below
        // ends it at once.
        if (!buffer || rate != 48000)
        {
            std::cerr << file.getFileName() << ": not a stereo WAV at 48 kHz\n";
            ++failures;
            continue;
        }
        clop::Render render;
        render.sampleRate = rate;
        render.mix = *buffer;
        // The clip stands in as the hoof layer beside a silent saddle layer of equal length, so
        // the two layers still add up to the mix.
        render.hoofLayer = *buffer;
        render.saddleLayer.setSize(2, buffer->getNumSamples());
        render.saddleLayer.clear();

        // Both normalisers change their render in place, so the plain one needs its own copy,
        // taken before either runs.
        clop::Render plain = render;
        clop::normaliseLoudness(plain, target, ceiling);
        const auto outcome = clop::normaliseLoudnessWithLimit(render, target, ceiling, false);

        const auto plainFile = plainFolder.getChildFile(file.getFileName());
        const auto limitedFile = limitedFolder.getChildFile(file.getFileName());
        if (!clop::writeAudioFile(plainFile, plain.mix, 0) ||
            !clop::writeAudioFile(limitedFile, render.mix, 0))
        {
            std::cerr << file.getFileName() << ": cannot write\n";
            return 1;
        }
        // Measured again from the written 24-bit files, as a reader of them would.
        const auto measureFile = [](const juce::File& written)
        {
            int readRate = 0;
            const auto samples = readWav(written, readRate);
            return clop::measureLoudness(*samples, readRate);
        };
        const auto plainRead = measureFile(plainFile);
        const auto limitedRead = measureFile(limitedFile);
        const auto ffmpeg = ffmpegMeter(limitedFile);

        // Only the limited file is judged. With a target of -23, a reading of -23.25 passes and
        // -22.65 fails. ffmpeg's peak gets 0.1 dB of extra room, and without a reading from it the
        // first two conditions decide alone.
        const bool ok =
            std::abs(limitedRead.integrated - target) <= 0.3 && limitedRead.truePeak <= ceiling &&
            (!ffmpeg || (std::abs(ffmpeg->lufs - target) <= 0.3 && ffmpeg->dbtp <= ceiling + 0.1));
        failures += ok ? 0 : 1;
        std::cout << "| " << file.getFileNameWithoutExtension() << " | " << number(target) << " | "
                  << number(plainRead.integrated) << " | " << number(plainRead.truePeak) << " | "
                  << number(limitedRead.integrated) << " | " << number(limitedRead.truePeak) << " | "
                  << number(outcome.gainDecibels) << " | " << number(outcome.largestReductionDb) << " | "
                  << (ffmpeg ? number(ffmpeg->lufs) : juce::String("-")) << " | "
                  << (ffmpeg ? number(ffmpeg->dbtp) : juce::String("-")) << " | " << outcome.passes
                  << (ok ? "" : " FAIL") << " |\n";
    }
    // The clip count includes the skipped files, which are also among the failures.
    std::cout << files.size() << " clips, " << failures << " outside the target or over the ceiling\n";
    return failures == 0 ? 0 : 1;
}
