// Surface switching (decode and analyse one surface's samples from the memory image, on the message
// thread in the application), the first use of the saddle layer without and with its cache (decode, slice
// and write the cache, or read it back) and the decoding of the two saddle MP3s alone, through libmpg123 and, for comparison, JUCE's own decoder.
// Uses the built sounds.bin beside the executable and skips when it is not there.

#include "audio/sources/SaddleCache.h"
#include "audio/sources/SampleDecoding.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace clop
{
namespace
{
SoundBank& builtBank()
{
    static SoundBank bank;
    return bank;
}

bool bankUsable(benchmark::State& state)
{
    if (builtBank().bankData.getSize() == 0 || builtBank().directory().size() < 144)
    {
        state.SkipWithError("sounds.bin is not beside the benchmark executable");
        return false;
    }
    return true;
}

void BM_SelectSurface(benchmark::State& state)
{
    if (!bankUsable(state))
        return;

    const auto surface = static_cast<int>(state.range(0));
    const SampleList current;
    size_t frames = 0;
    for (auto _ : state)
    {
        auto samples = selectSurfaceSamples(builtBank(), surface, true, current);
        if (!samples)
        {
            state.SkipWithError("surface failed to load");
            return;
        }
        frames = 0;
        for (const auto& s : *samples)
            frames += static_cast<size_t>(s->audio.getNumSamples());
        benchmark::DoNotOptimize(samples);
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_SelectSurface)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// A private cache folder for the saddle benchmarks (0700, made by mkdtemp so no one else can have made it
// first), pointed at while each runs and removed with everything in it at exit: they never read or write
// the user's own cache.
class PrivateSaddleCache
{
public:
    PrivateSaddleCache()
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("clopwright-bench-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (mkdtemp(pattern.data()) != nullptr)
            folder = juce::File(pattern);
    }
    ~PrivateSaddleCache()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }
    bool usable() const { return folder.isDirectory(); }
    juce::File file() const { return folder.getChildFile("saddle.cache"); }

    // Points the process's saddle cache here for one benchmark's lifetime.
    struct Use
    {
        explicit Use(const PrivateSaddleCache& cache) { setSaddleCacheFolder(cache.folder); }
        ~Use() { setSaddleCacheFolder({}); }
    };

private:
    juce::File folder;
};

PrivateSaddleCache& privateCache()
{
    static PrivateSaddleCache cache;
    return cache;
}

bool saddleCacheUsable(benchmark::State& state)
{
    if (!bankUsable(state))
        return false;
    if (!privateCache().usable())
    {
        state.SkipWithError("no private cache folder");
        return false;
    }
    return true;
}

void emptySaddleSlots(SoundBank& bank)
{
    bank.saddleRecording = {};
    bank.saddleSlices = {};
}

// The first use of the saddle layer on a machine without a cache: decode and slice both recordings and
// write the cache. The cache is removed before every iteration, outside the timing.
void BM_LoadSaddleBankColdCache(benchmark::State& state)
{
    if (!saddleCacheUsable(state))
        return;
    const PrivateSaddleCache::Use use(privateCache());
    auto& bank = builtBank();
    size_t slices = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        emptySaddleSlots(bank);
        privateCache().file().deleteFile();
        state.ResumeTiming();
        bank.ensureSaddleBank();
        slices = bank.saddleSlices[0].size() + bank.saddleSlices[1].size();
        benchmark::DoNotOptimize(bank.saddleRecording);
    }
    if (!privateCache().file().existsAsFile())
        state.SkipWithError("the cache was not written: this measured a failed write");
    emptySaddleSlots(bank);
    state.counters["slices"] = static_cast<double>(slices);
}
BENCHMARK(BM_LoadSaddleBankColdCache)->Unit(benchmark::kMillisecond);

// Every later first use: the recordings and slices come from the cache written once before the timing.
void BM_LoadSaddleBankWarmCache(benchmark::State& state)
{
    if (!saddleCacheUsable(state))
        return;
    const PrivateSaddleCache::Use use(privateCache());
    auto& bank = builtBank();
    emptySaddleSlots(bank);
    privateCache().file().deleteFile();
    bank.ensureSaddleBank();
    if (!privateCache().file().existsAsFile())
    {
        state.SkipWithError("the cache could not be written");
        return;
    }
    size_t slices = 0;
    for (auto _ : state)
    {
        emptySaddleSlots(bank);
        bank.ensureSaddleBank();
        slices = bank.saddleSlices[0].size() + bank.saddleSlices[1].size();
        benchmark::DoNotOptimize(bank.saddleRecording);
    }
    emptySaddleSlots(bank);
    state.counters["slices"] = static_cast<double>(slices);
}
BENCHMARK(BM_LoadSaddleBankWarmCache)->Unit(benchmark::kMillisecond);

// Decodes both saddle recordings from the memory image: argument 0 through the registry (libmpg123),
// 1 through JUCE's decoder, which the program no longer uses.
void BM_DecodeSaddleRecordings(benchmark::State& state)
{
    if (!bankUsable(state))
        return;

    const auto& bank = builtBank();
#if JUCE_USE_MP3AUDIOFORMAT
    juce::MP3AudioFormat juceDecoder;
#endif
    size_t frames = 0;
    for (auto _ : state)
    {
        frames = 0;
        for (size_t row = SoundBank::firstSaddleRow; row < SoundBank::firstSaddleRow + 2; ++row)
        {
            const auto& entry = bank.directory()[row];
            const auto* bytes = static_cast<const char*>(bank.bankData.getData()) + entry.offset;
            auto stream =
                std::make_unique<juce::MemoryInputStream>(bytes, static_cast<size_t>(entry.size), false);
            std::unique_ptr<juce::AudioFormatReader> reader;
            if (state.range(0) == 0)
                reader.reset(bank.formats.createReaderFor(std::move(stream)));
#if JUCE_USE_MP3AUDIOFORMAT
            else
                reader.reset(juceDecoder.createReaderFor(stream.release(), true));
#endif
            if (reader == nullptr)
            {
                state.SkipWithError("no decoder");
                return;
            }
            const auto sample = makeSample(std::move(reader), entry.name, false, false);
            frames += static_cast<size_t>(sample->audio.getNumSamples());
            benchmark::DoNotOptimize(sample);
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_DecodeSaddleRecordings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace clop
