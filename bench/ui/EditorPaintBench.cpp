// What one frame of the window costs: the timer repaints the centre 24 times a second while a clip plays, so
// that repaint must stay a small part of 41 ms; the whole window is painted on every resize.

#include "ui/editor/Editor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace clop;

// One editor at the window's usual size with a gravel render and the saddle layer on, built once.
struct RenderedEditor
{
    RenderedEditor()
    {
        EditorEnvironment environment;
        environment.dataFolder = folder.getFile().getChildFile("data");
        environment.rendersFolder = folder.getFile().getChildFile("renders");
        environment.systemLanguage = "en";
        environment.openAudioDevice = false;
        editor = std::make_unique<Editor>(environment);
        editor->setSize(1260, 780);
        editor->apply(editor->session.toggleFlag(ParameterFlag::saddle));
        editor->apply(editor->session.chooseSurface(2));
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (editor->session.currentRender() == nullptr && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    juce::TemporaryFile folder;
    std::unique_ptr<Editor> editor;
};

RenderedEditor& rendered()
{
    static RenderedEditor instance;
    return instance;
}

void paintInto(benchmark::State& state, bool centreOnly)
{
    auto& editor = *rendered().editor;
    if (editor.session.currentRender() == nullptr)
    {
        state.SkipWithError("the render did not come back");
        return;
    }
    const auto area = centreOnly ? editor.centreArea : editor.getLocalBounds();
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true,
                      juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        editor.paintEntireComponent(g, true);
    }
    state.counters["pixels"] = static_cast<double>(area.getWidth()) * area.getHeight();
}

void BM_PaintCentreWhilePlaying(benchmark::State& state)
{
    paintInto(state, true);
}
BENCHMARK(BM_PaintCentreWhilePlaying)->Unit(benchmark::kMillisecond);

void BM_PaintWholeWindow(benchmark::State& state)
{
    paintInto(state, false);
}
BENCHMARK(BM_PaintWholeWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
