// Renders a scene file to a 48 kHz 24-bit WAV (and optionally its plan JSON and label file), for looking at
// and listening to scenes before the command-line renderer reads them itself.
//
//     clopwright_scenerender SCENE.clopscene OUT.wav [PLAN.json]

#include "audio/sources/SoundBank.h"
#include "audio/sources/WorkerPool.h"
#include "scene/SceneFile.h"
#include "scene/SceneMarkers.h"
#include "scene/ScenePlanJson.h"
#include "scene/SceneRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

// The exit code is 2 for too few arguments, 1 for a scene that does not read, a writer that cannot
// be made or a thrown std::exception, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: clopwright_scenerender SCENE.clopscene OUT.wav [PLAN.json]\n";
        return 2;
    }
    const juce::File sceneFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    const auto read = clop::scene::readSceneFile(sceneFile);
    if (!read.ok())
    {
        std::cerr << read.error << "\n";
        return 1;
    }
    try
    {
        clop::SoundBank bank;
        // One saddled rider is enough to need the saddle samples, and one bank serves the whole
        // scene, so the search stops at the first. It has to come before renderScene, which is
        // handed saddleRecording and saddleSlices.
        for (const auto& rider : read.scene->riders)
            if (rider.settings.saddle)
            {
                bank.ensureSaddleBank();
                break;
            }
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Surface samples are fetched through the callback, which holds bank by reference, so bank
        // must stay alive until the render returns.
        const auto rendered = clop::scene::renderScene(
            *read.scene, 0, [&bank](int surface, bool normalise) { return bank.loadSurfaceSamples(surface, normalise); },
            bank.saddleRecording, bank.saddleSlices, clop::WorkerPool::shared());
        std::cerr << "rendered in " << (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 << " s: "
                  << rendered.render->mix.getNumSamples() / (double)rendered.render->sampleRate << " s, tail "
                  << rendered.tail << " s\n";
        for (size_t r = 0; r < rendered.riders.size(); ++r)
        {
            const auto& rider = rendered.riders[r];
            std::cerr << "R" << r + 1 << ": lead-in " << rider.leadIn << " s, length " << rider.length << " s, "
                      << rider.hits.size() << " hits;";
            for (size_t p = 0; p < rider.plans.size(); ++p)
                std::cerr << " plan " << p << ": " << rider.plans[p].hits.size() << " hits, duration "
                          << rider.plans[p].duration << ";";
            std::cerr << "\n";
        }

        // A JUCE file stream opens an existing file at its end, so an old WAV has to go first or
        // the new one would be appended to it.
        out.deleteFile();
        std::unique_ptr<juce::OutputStream> stream(out.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rendered.render->sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return 1;
        // The writer owns the stream from here on and deletes it; left in the unique_ptr as well,
        // it would be freed twice.
        stream.release();
        writer->writeFromAudioSampleBuffer(rendered.render->mix, 0, rendered.render->mix.getNumSamples());
        // Destroying the writer completes the WAV header and closes the file.
        writer.reset();

        const auto markers = clop::scene::sceneMarkers(*read.scene, rendered);
        // Each line holds start, end and label, separated by tabs, in seconds to six places: frame
        // 72000 with length 24000 at 48000 Hz gives 1.500000 and 2.000000.
        juce::String labels;
        for (const auto& marker : clop::mergedMarkers(markers))
            labels << juce::String(static_cast<double>(marker.frame) / rendered.render->sampleRate, 6) << "\t"
                   << juce::String(
                          static_cast<double>(marker.frame + marker.length) / rendered.render->sampleRate, 6)
                   << "\t" << marker.label << "\n";
        // For ride.wav the labels go to ride.txt beside it, replacing a file of that name.
        out.withFileExtension(".txt").replaceWithText(labels);
        if (argc > 3)
            juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]).replaceWithText(
                juce::JSON::toString(clop::scene::scenePlanJson(*read.scene, rendered)));
    }
    catch (const std::exception& error)
    {
        std::cerr << "Render error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
