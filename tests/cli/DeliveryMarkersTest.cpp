/*
 * Checks that the markers derived from a plan agree with the audio rendered from that same plan,
 * and that they survive being written as WAV cue chunks or as a label file. The clip tests parse a
 * JSON plan, mix it, and pass the same plan, settings, samples, recordings and slices to
 * clipMarkers together with the finished render. Single-frame clicks serve as samples, so a marker
 * can be compared with the frame where the sound peaks. The file tests start from hand-written
 * markers instead and read the results back as bytes, through JUCE's WAV reader or as text.
 */
#include "audio/output/AudioFileWriter.h"
#include "audio/output/ClipMarkers.h"
#include "audio/output/CueChunks.h"
#include "audio/output/LabelFile.h"
#include "audio/render/HitSynthesis.h"
#include "audio/render/RenderClip.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace clop
{
namespace
{

// A mono sample that is silent except for one full-scale frame at its onset, so the frame where the onset
// sounds in a render is the frame of the layer's peak.
SamplePtr clickSample(int onsetFrame)
{
    // The sample lasts 0.1 s, and its onset is passed in seconds: frame 480 becomes 0.01 s. The
    // onset and the click have to name the same frame, or a peak in a render would say nothing
    // about the marker.
    return test::makeSample(1, 4800, 48000.0, onsetFrame / 48000.0,
                            [onsetFrame](int, int frame) { return frame == onsetFrame ? 1.0f : 0.0f; });
}

PlanResult planOf(const juce::String& json)
{
    return planResultFromJson(juce::JSON::parse(json));
}

std::int64_t peakFrame(const juce::AudioBuffer<float>& layer, std::int64_t from, std::int64_t to)
{
    // Searches channel 0 over the half-open range from `from` up to but not including `to`. The
    // comparison is strict, so the earliest of equal peaks wins and a silent range returns `from`.
    std::int64_t best = from;
    for (auto i = from; i < to; ++i)
        if (std::abs(layer.getSample(0, (int)i)) > std::abs(layer.getSample(0, (int)best)))
            best = i;
    return best;
}

TEST(DeliveryMarkers, EachHitsMarkerIsTheFrameWhereItsOnsetSounds)
{
    struct Case
    {
        const char* name;
        bool loop;
        const char* plan;
    };
    // Rates that put the onset between source frames, a hit early enough to need a lead-in, and in loop
    // mode a sample that starts before the clip and wraps.
    for (const auto& c : {Case{"rates", false,
                               R"({"duration": 2, "hits": [
                   {"time": 0, "sampleIndex": 0, "gain": 1, "rate": 0.5, "clean": true, "foot": "LH"},
                   {"time": 0.5, "sampleIndex": 0, "gain": 1, "rate": 1.37, "clean": true, "foot": "RF"},
                   {"time": 1.0, "sampleIndex": 0, "gain": 1, "rate": 1, "clean": true, "foot": "LF"},
                   {"time": 1.5, "sampleIndex": 0, "gain": 1, "rate": 0.77, "clean": true, "foot": "RH"}]})"},
                          Case{"loop", true,
                               R"({"duration": 1, "hits": [
                   {"time": 0.004, "sampleIndex": 0, "gain": 1, "rate": 1.1, "clean": true, "foot": "LF"},
                   {"time": 0.6, "sampleIndex": 0, "gain": 1, "rate": 0.9, "clean": true, "foot": "RF"}]})"}})
    {
        SCOPED_TRACE(c.name);
        // At rate 0.5 the click comes 960 frames (0.02 s) after the sample's start, so the hit at
        // time 0 needs a lead-in. In the loop case the onset at rate 1.1 comes about 0.0091 s into
        // the sample, which puts the start of the hit at 0.004 s about 0.005 s before the clip.
        auto settings = test::defaultSettings();
        settings.loop = c.loop;
        // The hits in these plans name no gait, so their labels take it from this setting, which
        // reads as canter below.
        settings.gait = 2;
        const SampleList samples{clickSample(480)};
        const auto plan = planOf(c.plan);
        const auto render = mixPlan(plan, settings, samples, {}, {});

        const auto markers = clipMarkers(plan, settings, samples, {}, {}, *render);
        ASSERT_EQ(markers.hoof.size(), plan.hits.size());
        EXPECT_TRUE(markers.saddle.empty());
        const auto frames = render->hoofLayer.getNumSamples();
        for (const auto& marker : markers.hoof)
        {
            SCOPED_TRACE(marker.label);
            // The click is the only sound within 0.2 s of each marker.
            const auto from = std::max<std::int64_t>(0, marker.frame - 9600);
            const auto to = std::min<std::int64_t>(frames, marker.frame + 9600);
            EXPECT_EQ(peakFrame(render->hoofLayer, from, to), marker.frame);
            EXPECT_EQ(marker.length, 0);
        }
        EXPECT_TRUE(std::is_sorted(markers.hoof.begin(), markers.hoof.end(),
                                   [](const Marker& a, const Marker& b) { return a.frame < b.frame; }));
        EXPECT_EQ(markers.hoof.front().label, c.loop ? "LF canter" : "LH canter");
    }
}

TEST(DeliveryMarkers, SaddleMovementsAreRegionsAndSilentLayersHaveNone)
{
    auto settings = test::defaultSettings();
    settings.saddle = true;
    const SampleList samples{clickSample(480)};
    SaddleRecordings recordings{clickSample(0), clickSample(0)}; // 0.1 s long
    // The trot movement uses slice index 1, which exists only in the first list, so its slice
    // starts at 0.05 s.
    const SaddleSlices slices{std::vector<double>{0.0, 0.05}, std::vector<double>{0.0}};
    const auto plan = planOf(R"({"duration": 1, "hits": [{"time": 0.2, "sampleIndex": 0, "gain": 1, "rate": 1,
        "clean": true, "foot": "LF"}], "saddle": [
        {"time": 0.3, "gait": "walk", "sliceIndex": 0, "rate": 1, "gain": 0.5, "pan": 0, "duration": 0.04},
        {"time": 0.1, "gait": "trot", "sliceIndex": 1, "rate": 0.5, "gain": 0.5, "pan": 0, "duration": 1}]})");

    const auto render = mixPlan(plan, settings, samples, recordings, slices);
    const auto markers = clipMarkers(plan, settings, samples, recordings, slices, *render);
    // At rate 1 the onset is 0.01 s into the sample, so the hit at 0.2 s starts at 0.19 s and
    // nothing has to be moved later.
    const double leadIn = 0.0; // the hit lands late enough for its onset
    ASSERT_EQ(markers.saddle.size(), 2u);
    // In frame order; the played length is the shortest of the slice's rest, its duration and the cap.
    EXPECT_EQ(markers.saddle[0].label, "saddle trot");
    EXPECT_EQ(markers.saddle[0].frame, roundFramesHalfEven((0.1 + leadIn) * 48000));
    // From 0.05 s there is 0.05 s of recording left, which at rate 0.5 lasts 0.1 s or 4800 frames.
    // That is shorter than the planned duration of 1 s, so the recording sets the length. For the
    // walk movement the planned 0.04 s is the shorter, giving 1920 frames.
    EXPECT_EQ(markers.saddle[0].length, roundFramesHalfEven((0.1 - 0.05) / 0.5 * 48000));
    EXPECT_EQ(markers.saddle[1].label, "saddle walk");
    EXPECT_EQ(markers.saddle[1].length, roundFramesHalfEven(0.04 * 48000));
    const auto merged = mergedMarkers(markers);
    // The merged list interleaves both layers by frame: trot at 0.1 s, the hit at 0.2 s, walk at
    // 0.3 s. The hit is therefore the middle entry.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[1].label, "LF walk");

    settings.hm = true; // a muted layer has no markers
    const auto muted = mixPlan(plan, settings, samples, recordings, slices);
    EXPECT_TRUE(clipMarkers(plan, settings, samples, recordings, slices, *muted).hoof.empty());
}

TEST(DeliveryMarkers, CueChunksFollowTheDataAndReadBackThroughJucesWavReader)
{
    test::ScratchFolder dir;
    juce::AudioBuffer<float> audio(2, 1001);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(c, i, test::noiseValue(c, i) * 0.5f);

    for (const int format : {0, 1})
    {
        SCOPED_TRACE(format);
        const auto plain = dir.folder.getChildFile("plain" + juce::String(format) + ".wav");
        const auto marked = dir.folder.getChildFile("marked" + juce::String(format) + ".wav");
        ASSERT_TRUE(writeAudioFile(plain, audio, format));
        // The marked file starts as a copy of the plain one, so whatever differs afterwards comes
        // from the appended chunks.
        ASSERT_TRUE(plain.copyFileTo(marked));
        // Labels of odd and even length, and one region.
        const std::vector<Marker> markers{
            {0, 0, "LF walk"}, {500, 0, "RH gallop"}, {750, 200, "saddle trot"}};
        ASSERT_TRUE(appendChunksToWavFile(marked, cueChunks(markers)));

        juce::MemoryBlock before, after;
        ASSERT_TRUE(plain.loadFileAsData(before));
        ASSERT_TRUE(marked.loadFileAsData(after));
        // The unmarked file is a prefix of the marked one but for the RIFF size, which covers the whole file.
        ASSERT_GT(after.getSize(), before.getSize());
        // RIFF chunks are padded to an even number of bytes, so the whole file must have an even
        // size too.
        EXPECT_EQ(after.getSize() % 2, 0u);
        // The comparison starts at byte 8, after the four-byte RIFF tag and the four-byte size
        // that appending has to change.
        EXPECT_EQ(std::memcmp((const char*)after.getData() + 8, (const char*)before.getData() + 8,
                              before.getSize() - 8),
                  0);
        juce::MemoryInputStream header(after, false);
        header.skipNextBytes(4);
        // The RIFF size leaves out the tag and the size field themselves, hence the 8 bytes less
        // than the file.
        EXPECT_EQ((std::size_t)(juce::uint32)header.readInt(), after.getSize() - 8);

        juce::WavAudioFormat wav;
        // The stream reads straight from `after` without copying it, so that block has to outlive
        // the reader.
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::MemoryInputStream(after, false), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, audio.getNumSamples());
        const auto& meta = reader->metadataValues;
        ASSERT_EQ(meta.getValue("NumCuePoints", ""), "3");
        ASSERT_EQ(meta.getValue("NumCueLabels", ""), "3");
        for (int i = 0; i < 3; ++i)
        {
            const auto cue = "Cue" + juce::String(i);
            EXPECT_EQ(meta.getValue(cue + "Offset", ""), juce::String(markers[(size_t)i].frame));
            // The two fallbacks differ on purpose: if both identifiers were missing, an empty
            // string and a dash would still not compare equal.
            EXPECT_EQ(meta.getValue(cue + "Identifier", ""),
                      meta.getValue("CueLabel" + juce::String(i) + "Identifier", "-"));
            EXPECT_EQ(meta.getValue("CueLabel" + juce::String(i) + "Text", ""), markers[(size_t)i].label);
        }
        EXPECT_EQ(meta.getValue("NumCueRegions", ""), "1");
        // Only the marker with a length becomes a region. It is the third marker, and the region
        // refers to its cue by identifier 3.
        EXPECT_EQ(meta.getValue("CueRegion0Identifier", ""), "3");
        EXPECT_EQ(meta.getValue("CueRegion0SampleLength", ""), "200");

        juce::AudioBuffer<float> a(2, audio.getNumSamples()), b(2, audio.getNumSamples());
        std::unique_ptr<juce::AudioFormatReader> plainReader(
            wav.createReaderFor(plain.createInputStream().release(), true));
        ASSERT_TRUE(reader->read(&a, 0, a.getNumSamples(), 0, true, true));
        ASSERT_TRUE(plainReader->read(&b, 0, b.getNumSamples(), 0, true, true));
        // Comparing the decoded floats byte for byte shows that the added chunks leave the
        // reader's view of the audio unchanged.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(a.getReadPointer(c), b.getReadPointer(c),
                                  sizeof(float) * (size_t)a.getNumSamples()),
                      0);
    }

    // RIFX marks the big-endian variant of RIFF. Such a block must be refused and keep its 12
    // bytes, with nothing half appended.
    juce::MemoryBlock notWav("RIFX....WAVE", 12);
    EXPECT_TRUE(appendCueChunks(notWav, {{0, 0, "x"}}).failed());
    EXPECT_EQ(notWav.getSize(), 12u);
}

TEST(DeliveryMarkers, LabelFileHasOneTabSeparatedLinePerMarker)
{
    const std::vector<Marker> markers{{0, 0, "LF walk"}, {72000, 0, "RF walk"}, {1, 48000, "saddle\twalk"}};
    const auto text = labelFileText(markers, 48000);
    // Start and end are seconds with six decimals: frame 72000 is 1.5 s, and frame 1 is 0.0000208
    // s, rounded to 0.000021. Lines keep the order of the markers, even though the last one starts
    // before the second. The tab inside its label becomes a space, since it would otherwise add a
    // fourth field.
    EXPECT_EQ(text, "0.000000\t0.000000\tLF walk\n"
                    "1.500000\t1.500000\tRF walk\n"
                    "0.000021\t1.000021\tsaddle walk\n");
    EXPECT_EQ(labelFileFor(juce::File("/tmp/x/Clopwright-walk-7-saddle.mp3")).getFullPathName(),
              "/tmp/x/Clopwright-walk-7-saddle.txt");
}

} // namespace
} // namespace clop

namespace clop
{
namespace
{

TEST(DeliveryMarkers, EveryMarkerLiesInsideTheFileAndALoopSplitsARegionThatWraps)
{
    auto settings = test::defaultSettings();
    settings.saddle = true;
    const SampleList samples{clickSample(480)};
    // A constant signal of 1 s is longer than the planned 0.5 s, so the planned duration sets the
    // played length and not the end of the recording.
    const auto longSlice = test::makeSample(1, 48000, 48000.0, 0.0, [](int, int) { return 0.1f; });
    SaddleRecordings recordings{longSlice, longSlice}; // 1 s long
    const SaddleSlices slices{std::vector<double>{0.0}, std::vector<double>{0.0}};
    // The second hit names a gait of its own (a transition's), unlike the clip's walk; the saddle movement
    // starts 0.1 s before the end and plays 0.5 s.
    const auto plan = planOf(R"({"duration": 1, "hits": [
        {"time": 0.2, "sampleIndex": 0, "gain": 1, "rate": 1, "clean": true, "foot": "LF", "gait": "canter"},
        {"time": 0.6, "sampleIndex": 0, "gain": 1, "rate": 1, "clean": true, "foot": "RH", "gait": "gallop"}],
        "saddle": [{"time": 0.9, "gait": "trot", "sliceIndex": 0, "rate": 1, "gain": 0.5, "pan": 0,
                    "duration": 0.5}]})");

    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "loop" : "one-shot");
        settings.loop = loop;
        const auto render = mixPlan(plan, settings, samples, recordings, slices);
        const auto markers = clipMarkers(plan, settings, samples, recordings, slices, *render);
        const std::int64_t frames = render->mix.getNumSamples();
        for (const auto& marker : mergedMarkers(markers))
        {
            EXPECT_GE(marker.frame, 0);
            // A region may end exactly at the last frame's end, so the sum may equal the frame
            // count.
            EXPECT_LE(marker.frame + marker.length, frames) << marker.label;
        }
        ASSERT_EQ(markers.hoof.size(), 2u);
        EXPECT_EQ(markers.hoof[0].label, "LF canter");
        EXPECT_EQ(markers.hoof[1].label, "RH gallop");

        // The movement starts at frame 43200 and plays 24000 frames, to frame 67200. In a loop of
        // 48000 frames that leaves 4800 before the end and 19200 from the start.
        const auto start = roundFramesHalfEven(0.9 * 48000);
        const auto played = roundFramesHalfEven(0.5 * 48000);
        if (!loop)
        {
            ASSERT_EQ(markers.saddle.size(), 1u); // the clip runs on until the movement has ended
            EXPECT_EQ(markers.saddle[0].length, played);
            continue;
        }
        // The loop plays on from the start: the part at the end, then the part that wrapped, both labelled,
        // together as long as the movement.
        ASSERT_EQ(markers.saddle.size(), 2u);
        // Markers come in frame order, so the wrapped part, although it sounds second, is the
        // first entry.
        EXPECT_EQ(markers.saddle[0].frame, 0);
        EXPECT_EQ(markers.saddle[1].frame, start);
        EXPECT_EQ(markers.saddle[1].frame + markers.saddle[1].length, frames);
        EXPECT_EQ(markers.saddle[0].length + markers.saddle[1].length, played);
        EXPECT_EQ(markers.saddle[0].label, "saddle trot");
        EXPECT_EQ(markers.saddle[1].label, "saddle trot");
    }
}

} // namespace
} // namespace clop
