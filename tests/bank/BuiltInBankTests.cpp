// Checks of the shipped sounds.bin as the program sees it: its directory, every take decoded through
// the sound bank, external decoders, the surfaces' character, and the saddle recordings' slices.
#include "audio/sources/SoundBank.h"
#include "tools/bankgen/ClopFigures.h"
#include "tools/bankgen/Descriptors.h"
#include "tools/bankgen/HitFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

namespace
{
using clop::BankEntry;

// The order gives each surface its number and the counts give its number of takes: seven times 16
// plus twice 15 makes 142. The tests below rely on that sum, since directory rows 142 and 143 are
// the two saddle recordings.
const std::array<std::pair<const char*, int>, 9> kSurfaces{{{"dirt", 16},
                                                            {"grass", 16},
                                                            {"gravel", 16},
                                                            {"mud", 15},
                                                            {"sand", 15},
                                                            {"snow", 16},
                                                            {"stone", 16},
                                                            {"water", 16},
                                                            {"wood", 16}}};

juce::File bankFile()
{
    return juce::File(CLOPWRIGHT_BIN_DIR).getChildFile("sounds.bin");
}

clop::SoundBank& bank()
{
    // Built on the first call and then shared by the tests in this process, so the bank file is
    // set up once. Whatever one test makes the bank load stays there for the next.
    static clop::SoundBank instance(bankFile(), clop::builtInBankDirectory());
    return instance;
}

struct Take
{
    // Index into kSurfaces, and also into the per-surface limits used further down.
    int surface;
    clop::SamplePtr sample;
};

// Every hoof take decoded once, analysed, never normalised.
const std::vector<Take>& takes()
{
    // Decoding and analysing 142 takes is done on the first call only; later tests read the same
    // vector.
    static const std::vector<Take> all = []
    {
        std::vector<Take> result;
        const auto rows = clop::builtInBankDirectory();
        // Runs on across surfaces instead of restarting, because the directory lists the takes
        // surface by surface. Dirt fills rows 0 to 15, mud starts at 48 and sand at 63. This keeps
        // takes()[i] and directory row i the same recording, which the tests use to name a failing
        // take.
        int row = 0;
        for (int s = 0; s < int(kSurfaces.size()); ++s)
            for (int t = 0; t < kSurfaces[size_t(s)].second; ++t, ++row)
                result.push_back({s, bank().loadBankEntry(rows[size_t(row)], false, true)});
        return result;
    }();
    return all;
}

// Opens an entry as it is stored, without going through the bank's own loading, so a test can see
// the original bit depth, rate and length. The result is null when no registered format recognises
// the bytes.
std::unique_ptr<juce::AudioFormatReader> readerFor(const BankEntry& row)
{
    auto& data = bank().bankData;
    // The final false tells the stream not to copy the bytes. The reader therefore reads straight
    // from bankData, which has to outlive it; the static bank sees to that.
    auto stream = std::make_unique<juce::MemoryInputStream>(
        static_cast<const char*>(data.getData()) + row.offset, size_t(row.size), false);
    return std::unique_ptr<juce::AudioFormatReader>(bank().formats.createReaderFor(std::move(stream)));
}

// Averages the channels rather than summing them, so a stereo take is not louder than a mono one:
// samples 1.0 and 0.5 give 0.75.
std::vector<double> monoOf(const clop::Sample& s)
{
    std::vector<double> mono(size_t(s.audio.getNumSamples()), 0.0);
    for (int c = 0; c < s.audio.getNumChannels(); ++c)
        for (int i = 0; i < s.audio.getNumSamples(); ++i)
            mono[size_t(i)] += s.audio.getSample(c, i) / double(s.audio.getNumChannels());
    return mono;
}
} // namespace

TEST(BuiltInBank, DirectoryNamesOrderAndLayout)
{
    const auto rows = clop::builtInBankDirectory();
    // Fatal on a mismatch, because the checks below index up to row 143 directly.
    ASSERT_EQ(rows.size(), 144u);
    std::vector<std::string> expected;
    for (const auto& [folder, count] : kSurfaces)
    {
        std::vector<std::string> names;
        for (int n = 1; n <= count; ++n)
            names.push_back(std::string("hoof_samples/") + folder + "/hoof_" + folder + " (" +
                            std::to_string(n) + ").wav");
        // The directory is in text order, not numeric order. ")" sorts before the digits, so "(1)"
        // comes first, then "(10)" to "(16)", and only then "(2)". That is why row 1 is dirt take
        // 10.
        std::sort(names.begin(), names.end());
        expected.insert(expected.end(), names.begin(), names.end());
    }
    expected.push_back("saddle_movement/saddle_movement.mp3");
    expected.push_back("saddle_movement/saddle_walk_movement.mp3");

    // Running end of the previous entry. Comparing each offset with it shows that the entries lie
    // back to back, with neither gaps nor overlaps, starting at byte 0.
    std::int64_t offset = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].name, expected[i]) << i;
        EXPECT_EQ(rows[i].offset, offset) << rows[i].name;
        offset += rows[i].size;
    }
    EXPECT_EQ(std::string(rows[16].name), "hoof_samples/grass/hoof_grass (1).wav");
    EXPECT_EQ(std::string(rows[1].name), "hoof_samples/dirt/hoof_dirt (10).wav");
    EXPECT_EQ(rows[0].size, 38'572);
    EXPECT_EQ(rows[142].offset, 13'648'912);
    EXPECT_EQ(rows[142].size, 1'462'080);
    EXPECT_EQ(rows[143].offset, 15'110'992);
    EXPECT_EQ(rows[143].size, 797'760);
    // The sum of the sizes must equal both the file's length and the loaded block's, so no bytes
    // trail the last entry: 15'110'992 + 797'760 = 15'908'752.
    EXPECT_EQ(offset, 15'908'752);
    EXPECT_EQ(bankFile().getSize(), 15'908'752);
    EXPECT_EQ(bank().bankData.getSize(), 15'908'752u);
}

TEST(BuiltInBank, EveryHoofTakeMeetsTheRecordingRules)
{
    const auto rows = clop::builtInBankDirectory();
    // Collected over the whole loop, so that the set is known to contain both channel layouts and
    // not just one of them.
    bool sawMono = false, sawStereo = false;
    for (size_t i = 0; i < takes().size(); ++i)
    {
        const auto& s = *takes()[i].sample;
        SCOPED_TRACE(rows[i].name);
        auto reader = readerFor(rows[i]);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->bitsPerSample == 16 || reader->bitsPerSample == 24);
        EXPECT_FALSE(reader->usesFloatingPointData);

        EXPECT_EQ(s.sampleRate, 48000.0);
        EXPECT_TRUE(s.builtIn);
        const int channels = s.audio.getNumChannels();
        sawMono |= channels == 1;
        sawStereo |= channels == 2;
        const double seconds = s.audio.getNumSamples() / s.sampleRate;
        EXPECT_GE(seconds, 0.3);
        EXPECT_LE(seconds, 1.5);
        EXPECT_LT(s.onset, 0.04);

        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, s.audio.getMagnitude(c, 0, s.audio.getNumSamples()));
        // The limit is 10^(-1/20), about 0.89125.
        EXPECT_LE(peak, 0.89125f); // −1 dBFS
        EXPECT_GT(peak, 0.0f);
        for (int c = 0; c < channels; ++c)
        {
            double sum = 0.0;
            for (int n = 0; n < s.audio.getNumSamples(); ++n)
                sum += s.audio.getSample(c, n);
            // The mean is judged relative to the take's own peak, so quiet takes get a tighter
            // limit: with a peak of 0.5 the mean must stay under 0.0005.
            EXPECT_LT(std::abs(sum / s.audio.getNumSamples()), 1e-3 * peak) << "DC on channel " << c;
            // The last 20 ms lie below −60 dB of the peak: the tail has died away, nothing is cut off.
            const int window = int(s.sampleRate * 0.02);
            // At 48 kHz the window is 960 samples, far less than the 14,400 of the shortest
            // permitted take. The factor 1e-3 is −60 dB.
            EXPECT_LT(s.audio.getMagnitude(c, s.audio.getNumSamples() - window, window), 1e-3f * peak);
        }
    }
    EXPECT_TRUE(sawMono);
    EXPECT_TRUE(sawStereo);
}

TEST(BuiltInBank, SaddleRecordingsAreConstantBitRateMp3)
{
    const auto rows = clop::builtInBankDirectory();
    // Allowed lengths in seconds, in directory order: the first pair belongs to row 142, the
    // second to row 143.
    const std::array<std::pair<double, double>, 2> durations{{{85.0, 95.0}, {45.0, 55.0}}};
    for (int i = 0; i < 2; ++i)
    {
        const auto& row = rows[size_t(142 + i)];
        SCOPED_TRACE(row.name);
        auto reader = readerFor(row);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->getFormatName(), "MP3 file");
        EXPECT_EQ(reader->sampleRate, 44100.0);
        const double seconds = double(reader->lengthInSamples) / reader->sampleRate;
        EXPECT_GE(seconds, durations[size_t(i)].first);
        EXPECT_LE(seconds, durations[size_t(i)].second);
        // The padding is an ID3v2 tag, not audio.
        const auto* bytes = static_cast<const unsigned char*>(bank().bankData.getData()) + row.offset;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 3), "ID3");
    }
}

namespace
{
bool toolAvailable(const juce::String& tool)
{
    // Looks in two fixed directories and not along PATH, so a tool installed elsewhere counts as
    // absent and the test that asks for it is skipped.
    return juce::File("/usr/bin/" + tool).existsAsFile() ||
           juce::File("/usr/local/bin/" + tool).existsAsFile();
}

juce::String run(const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess process;
    // Stays −1 if the process can't be started, so a caller that expects 0 fails instead of
    // reading a stale code.
    exitCode = -1;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    // Output is drained before waiting for the exit. A child that fills its pipe blocks until
    // someone reads it, so waiting first could stall on long output.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(30000);
    exitCode = int(process.getExitCode());
    return output;
}
} // namespace

TEST(BuiltInBank, ExternalDecodersReadEveryEntry)
{
    if (!toolAvailable("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    const auto rows = clop::builtInBankDirectory();
    // Used only for its unique path, at which a directory is then created.
    juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE(dir.createDirectory());
    std::vector<juce::File> files;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The extension follows the position: the 142 hoof takes are WAV and the rest MP3.
        // Prefixing the index keeps the file names unique.
        files.push_back(dir.getChildFile(juce::String(int(i)) + (i < 142 ? ".wav" : ".mp3")));
        ASSERT_TRUE(files.back().replaceWithData(
            static_cast<const char*>(bank().bankData.getData()) + rows[i].offset, size_t(rows[i].size)));
    }
    // One ffprobe per entry; -count_frames makes it decode every frame, so a damaged stream shows up
    // as an error. A few run side by side.
    constexpr size_t batch = 6;
    // Starts up to six probes, then collects those six before the next group, which makes 24
    // rounds for 144 entries. The std::min calls would cut a last, incomplete group short.
    for (size_t first = 0; first < rows.size(); first += batch)
    {
        std::vector<std::unique_ptr<juce::ChildProcess>> probes;
        for (size_t i = first; i < std::min(rows.size(), first + batch); ++i)
        {
            probes.push_back(std::make_unique<juce::ChildProcess>());
            // Error output is captured together with the normal output, so a decoder message
            // appears as an extra line and breaks the count of three below.
            ASSERT_TRUE(probes.back()->start(
                juce::StringArray{"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                  "stream=sample_rate,nb_read_frames:format=duration", "-of", "default=nw=1",
                                  files[i].getFullPathName()},
                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        }
        for (size_t i = first; i < std::min(rows.size(), first + batch); ++i)
        {
            // Probes are numbered within their batch, files within the directory; subtracting
            // first converts one to the other.
            auto& process = *probes[i - first];
            SCOPED_TRACE(rows[i].name);
            const auto lines = juce::StringArray::fromLines(process.readAllProcessOutput().trim());
            process.waitForProcessToFinish(30000);
            EXPECT_EQ(process.getExitCode(), 0u);
            // Returns the text after "=" for a key, or an empty string when the line is missing.
            // An empty string reads as 0, so a missing frame count fails the check for more than
            // 0.
            auto value = [&](const juce::String& key) -> juce::String
            {
                for (const auto& line : lines)
                    if (line.startsWith(key + "="))
                        return line.fromFirstOccurrenceOf("=", false, false);
                return {};
            };
            // Only the three expected lines: anything else is a decoder complaint.
            EXPECT_EQ(lines.size(), 3) << lines.joinIntoString(" | ");
            EXPECT_EQ(value("sample_rate"), i < 142 ? "48000" : "44100");
            EXPECT_GT(value("nb_read_frames").getIntValue(), 0);
            // ffprobe agrees with JUCE on the length: every decoder skips the padding.
            auto reader = readerFor(rows[i]);
            ASSERT_NE(reader, nullptr);
            // WAV lengths are exact, so 1 ms is enough. An MP3 frame at 44.1 kHz lasts about 26
            // ms, and 0.1 s leaves room for decoders that differ by a few frames at the ends.
            EXPECT_NEAR(value("duration").getDoubleValue(),
                        double(reader->lengthInSamples) / reader->sampleRate, i < 142 ? 0.001 : 0.1);
        }
    }
    // The folder still holds the extracted files, and TemporaryFile's own clean-up does not empty
    // a directory.
    dir.deleteRecursively();
}

TEST(BuiltInBank, SurfacesAreDistinctAndSpreadWithin)
{
    struct Row
    {
        int surface;
        double strengthDb;
        bankdesc::Descriptors d;
        double bright, attack, rustle;
    };
    std::vector<Row> rows;
    for (const auto& take : takes())
    {
        const auto& s = *take.sample;
        const double strength = s.features["strength"];
        // Strength is an amplitude ratio, hence the factor 20: ten times the strength is 20 dB
        // more. The onset is turned from seconds into a sample index, so 0.01 s at 48 kHz becomes
        // 480.
        rows.push_back({take.surface, 20.0 * std::log10(strength),
                        bankdesc::describe(monoOf(s), s.sampleRate, size_t(s.onset * s.sampleRate)),
                        s.features["bright"], s.features["attack"], s.features["rustle"]});
    }

    bankdesc::SurfaceMeans means;
    // References into means: the loop below fills the structure through them, and surfaceOrderings
    // reads it at the end.
    auto& centroid = means.centroid;
    auto& low = means.lowShare;
    auto& tail = means.tailShare;
    std::vector<std::vector<double>> vectors;
    std::vector<int> labels;
    for (int surface = 0; surface < 9; ++surface)
    {
        double lo = 1e9, hi = -1e9;
        int count = 0;
        for (const auto& r : rows)
            if (r.surface == surface)
            {
                lo = std::min(lo, r.strengthDb);
                hi = std::max(hi, r.strengthDb);
                centroid[size_t(surface)] += r.d.centroid;
                low[size_t(surface)] += r.d.lowShare;
                tail[size_t(surface)] += r.d.tailShare;
                ++count;
                // Features and label are appended together, so vectors[i] always belongs to
                // labels[i], as the leave-one-out score requires.
                vectors.push_back(bankdesc::classifierVector(r.d, r.bright, r.attack, r.rustle));
                labels.push_back(surface);
            }
        // 15 dB between the weakest and the strongest take is a ratio of about 5.6 in strength.
        EXPECT_GE(hi - lo, 15.0) << kSurfaces[size_t(surface)].first << ": strength range in dB";
        // Turns the sums into means, which has to happen before the orderings are compared,
        // because the surfaces do not all have the same number of takes.
        centroid[size_t(surface)] /= count;
        low[size_t(surface)] /= count;
        tail[size_t(surface)] /= count;
    }

    // The shared clop brings the surfaces closer; their textures after it must still tell them apart.
    EXPECT_GE(bankdesc::leaveOneOutScore(vectors, labels), 0.85);

    for (const auto& ordering : bankdesc::surfaceOrderings(means))
        EXPECT_LT(ordering.smaller, ordering.larger) << ordering.name;
}

// Each take is first a hoof's knock and then its surface: measured from the onset as on real hoof hits.
TEST(BuiltInBank, EveryTakeKnocksLikeAHoof)
{
    std::array<double, 9> clop{};
    std::array<int, 9> count{};
    // The local array named clop does not get in the way here: a name in front of "::" is looked
    // up among namespaces and types only.
    const auto rows = clop::builtInBankDirectory();
    for (size_t i = 0; i < takes().size(); ++i)
    {
        const auto& take = takes()[i];
        const auto h = bankdesc::hitFigures(monoOf(*take.sample), take.sample->sampleRate);
        EXPECT_LE(h.subShare, bankdesc::kMaxSubShare) << rows[i].name;
        EXPECT_LE(h.tonalityDb, bankdesc::kMaxTonalityDb) << rows[i].name;
        // Summed for a mean per surface, so a single take may fall below the clop minimum. The
        // sub-bass share and tonality limits above apply to each take by itself.
        clop[size_t(take.surface)] += h.clopShare;
        ++count[size_t(take.surface)];
    }
    for (size_t s = 0; s < 9; ++s)
        EXPECT_GE(clop[s] / count[s], bankdesc::kMinClopShare[s])
            << kSurfaces[s].first << ": 250–1000 Hz share";
}

// The clop sits where a real hoof's does, bites gradually and dies away in tens of ms; the ground stays
// under it. Surface medians of the first 150 ms from the onset.
TEST(BuiltInBank, SurfacesClopAtTheHoofsResonance)
{
    using namespace bankdesc;
    std::array<std::vector<ClopFigures>, 9> bySurface;
    for (const auto& take : takes())
        bySurface[size_t(take.surface)].push_back(clopFigures(monoOf(*take.sample), take.sample->sampleRate));
    for (size_t s = 0; s < 9; ++s)
    {
        SCOPED_TRACE(kSurfaces[s].first);
        const auto& figures = bySurface[s];
        // Takes a pointer to a member, so one lambda serves each figure. Its auto parameter and
        // the conversion to double let members of different numeric types share it.
        auto median = [&](auto member)
        {
            std::vector<double> v;
            for (const auto& f : figures)
                v.push_back(double(f.*member));
            return medianOf(v);
        };
        const auto& limit = kClopLimits[s];
        // A negative lower bound switches the strongest-band check off for this surface. The
        // timedBite flag and a decay40Hi of 0 or less do the same for their checks.
        if (limit.strongestLo >= 0)
        {
            EXPECT_GE(median(&ClopFigures::strongestBand), limit.strongestLo) << "strongest band";
            EXPECT_LE(median(&ClopFigures::strongestBand), limit.strongestHi) << "strongest band";
        }
        EXPECT_GE(median(&ClopFigures::share500to1000), limit.min500to1000);
        EXPECT_LE(median(&ClopFigures::share250to500), limit.max250to500);
        EXPECT_LE(median(&ClopFigures::shareBelow250), limit.maxBelow250);
        EXPECT_LE(median(&ClopFigures::shareAbove2k), limit.maxAbove2k);
        if (limit.timedBite)
        {
            EXPECT_LE(median(&ClopFigures::highFirst3ms), kMaxHighFirst3ms) << "a click in the first 3 ms";
            EXPECT_GE(median(&ClopFigures::highHalfMs), kMinHighHalfMs) << "the bite comes at once";
        }
        if (limit.decay40Hi > 0)
        {
            EXPECT_GE(median(&ClopFigures::decay40Ms), limit.decay40Lo);
            EXPECT_LE(median(&ClopFigures::decay40Ms), limit.decay40Hi);
        }
    }
    // Dirt's and wood's median 1/6-octave profiles follow the real hoof's through the clop's range.
    for (size_t s : {size_t(0), size_t(8)})
        for (const auto& real : kRealHoofProfile)
        {
            // Reference bands outside the compared range, whose two ends are included, are left
            // out.
            if (real.band < kProfileBandLo || real.band > kProfileBandHi)
                continue;
            std::vector<double> db;
            for (const auto& f : bySurface[s])
                db.push_back(f.bandDb[size_t(real.band)]);
            // The median is taken band by band over the surface's takes, so the profile need not
            // match any single take, and one odd recording can't pull it far.
            EXPECT_NEAR(medianOf(db), real.db, kProfileToleranceDb)
                << kSurfaces[s].first << " at " << bandCentreHz(real.band) << " Hz";
        }
}

TEST(BuiltInBank, SaddleRecordingsSliceAtTheirMovements)
{
    auto& b = bank();
    // Must come before saddleSlices is read, since this call prepares the saddle recordings that
    // the slices belong to.
    b.ensureSaddleBank();
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "general" : "walk");
        const auto& slices = b.saddleSlices[size_t(i)];
        ASSERT_GE(slices.size(), 8u);
        // Not the fixed fallback grid 0.1, 0.75, 1.4 …
        EXPECT_FALSE(std::abs(slices[0] - 0.1) < 1e-9 && std::abs(slices[1] - 0.75) < 1e-9);
        // Slices are start times in seconds. A gap of at least 0.2 s also proves that they ascend
        // without duplicates; the 1e-9 absorbs rounding when a gap is exactly 0.2.
        for (size_t k = 1; k < slices.size(); ++k)
            EXPECT_GE(slices[k] - slices[k - 1], 0.2 - 1e-9) << k;
    }
    // One slice per movement: trot, canter and gallop over ~90 s give well over a hundred.
    EXPECT_GE(b.saddleSlices[0].size(), 100u);
    // The walk recording lasts about 50 s, so 60 slices mean a movement roughly every 0.8 s.
    EXPECT_GE(b.saddleSlices[1].size(), 60u);
}

TEST(BuiltInBank, GeneratorIsDeterministic)
{
    const auto generator = juce::File(CLOPWRIGHT_BIN_DIR).getChildFile("clopwright_bankgen");
    if (!generator.existsAsFile())
        GTEST_SKIP() << "generator not built";
    // Both outputs go to temporary files, so running the test does not overwrite the bank it
    // compares against.
    juce::TemporaryFile bin, table;
    int code = 0;
    run({generator.getFullPathName(), "--bank", bin.getFile().getFullPathName(), "--table",
         table.getFile().getFullPathName()},
        code);
    // Also catches a generator that could not be started, since run then leaves −1.
    ASSERT_EQ(code, 0);
    juce::MemoryBlock again;
    ASSERT_TRUE(bin.getFile().loadFileAsData(again));
    // Compares size and bytes with the shipped bank instead of comparing two fresh runs. A
    // generator change that alters even one byte therefore fails here until the shipped bank is
    // regenerated.
    EXPECT_TRUE(again.matches(bank().bankData.getData(), bank().bankData.getSize()));
}
