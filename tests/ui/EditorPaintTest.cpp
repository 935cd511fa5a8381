/*
 * Paints the editor into an image in memory and reads single pixels to see what was drawn.
 * paintEditor() calls paint() directly, so child components do not cover the points being probed,
 * and renderGravel() first brings the session to a finished render where a test needs one. The
 * probe points are offsets from the editor's own areas, so they move with the layout but depend on
 * the shapes drawn there. The last test writes whole-window pictures and runs only on request.
 */
#include "ui/controls/Palette.h"
#include "ui/editor/Editor.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

// Gives each test a fresh editor in English with its own data and renders folders and no audio
// device.
class EditorPaint : public testing::Test
{
protected:
    void SetUp() override
    {
        // The environment must be filled in before the editor is built from it.
        environment.dataFolder = folder.getChildFile("data");
        environment.rendersFolder = folder.getChildFile("renders");
        environment.systemLanguage = "en";
        environment.openAudioDevice = false;
        editor = std::make_unique<Editor>(environment);
    }

    void TearDown() override
    {
        // The editor goes first, so that it no longer exists when its folders are deleted.
        editor.reset();
        folder.deleteRecursively();
    }

    // Only the editor's own drawing, without its children on top.
    juce::Image paintEditor()
    {
        // The image starts out cleared, and the software type keeps its pixels in ordinary memory
        // for getPixelAt.
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true,
                          juce::SoftwareImageType());
        juce::Graphics g(image);
        editor->paint(g);
        return image;
    }

    // Chooses gravel and runs the message loop until the render is back (bounded).
    void renderGravel()
    {
        // The loop has to dispatch messages while it waits, because a finished render is handed
        // back on the message thread. A plain sleep would run into the 60 second limit.
        editor->apply(editor->session.chooseSurface(2));
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (editor->session.currentRender() == nullptr && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        ASSERT_NE(editor->session.currentRender(), nullptr) << editor->session.statusLine();
    }

    // Declared before folder, which is initialised from it; members are built in order of
    // declaration.
    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    EditorEnvironment environment;
    std::unique_ptr<Editor> editor;
};

// The brightest point of the drag box's little waveform sign.
juce::Colour dragSign(const Editor& editor, const juce::Image& image)
{
    const auto box = editor.dragBox.getBounds();
    return image.getPixelAt(box.getX() + 26, box.getY() + box.getHeight() / 2);
}

// A point inside the playhead's triangle at the start of the timeline.
juce::Colour playheadTip(const Editor& editor, const juce::Image& image)
{
    // At the start size the wave area begins at (320, 275), so the point is (322, 263), above the
    // lanes.
    const auto wave = editor.waveArea.getBounds();
    return image.getPixelAt(wave.getX() + 2, wave.getY() - 12);
}

TEST_F(EditorPaint, WithoutARenderTheDragBoxIsDimAndThereIsNoPlayhead)
{
    const auto image = paintEditor();
    EXPECT_EQ(dragSign(*editor, image), Palette::textDim);
    EXPECT_EQ(playheadTip(*editor, image), juce::Colour(0xff151515));
    // The lane's zero line is drawn even without peaks.
    const auto wave = editor->waveArea.getBounds();
    EXPECT_EQ(image.getPixelAt(wave.getCentreX(), wave.getY() + wave.getHeight() / 2), Palette::line);
}

TEST_F(EditorPaint, ARenderLightsTheDragBoxDrawsPeaksAndThePlayhead)
{
    renderGravel();
    const auto image = paintEditor();
    EXPECT_EQ(dragSign(*editor, image), Palette::gold);
    EXPECT_EQ(playheadTip(*editor, image), Palette::gold);

    // Somewhere along the hoof lane's zero line a peak column covers it in gold.
    const auto wave = editor->waveArea.getBounds();
    const int middle = wave.getY() + wave.getHeight() / 2;
    // The peaks vary with the recording and the render, so the columns are counted and no single
    // one is fixed. The bound of ten keeps a stray gold pixel from passing the test.
    int goldColumns = 0;
    for (int x = wave.getX() + 1; x < wave.getRight(); ++x)
        goldColumns += image.getPixelAt(x, middle) == Palette::gold ? 1 : 0;
    EXPECT_GT(goldColumns, 10);
}

TEST_F(EditorPaint, TheSaddleLayerSplitsTheTimelineIntoTwoLanes)
{
    const auto wave = editor->waveArea.getBounds();
    const int x = editor->timelineArea.getX() + 1; // left of the lane boxes, inside the timeline
    // The point is 25 px below the middle of the second lane. With a wave area of 315 px the lane
    // is 157 px high, which gives 275 + 235 + 25 = 535.
    const auto secondLaneBox = [&](const juce::Image& image, int laneHeight)
    { return image.getPixelAt(editor->timelineArea.getX() + 40, wave.getY() + laneHeight * 3 / 2 + 25); };

    // The single-lane picture is probed at the same points as the split one, so the two sets of
    // checks differ only in the saddle.
    const int half = wave.getHeight() / 2;
    const auto single = paintEditor();
    EXPECT_NE(single.getPixelAt(x, wave.getY() + half), Palette::line);
    EXPECT_EQ(secondLaneBox(single, half), juce::Colour(0xff151515));

    editor->apply(editor->session.toggleFlag(ParameterFlag::saddle));
    ASSERT_TRUE(editor->session.params().saddle);
    const auto lanes = paintEditor();
    const int laneHeight = editor->waveArea.getHeight() / 2;
    EXPECT_EQ(lanes.getPixelAt(x, wave.getY() + laneHeight), Palette::line);
    EXPECT_NE(secondLaneBox(lanes, laneHeight), juce::Colour(0xff151515));
}

TEST_F(EditorPaint, APreviewHighlightsItsRow)
{
    editor->apply(editor->session.chooseSurface(2));
    ASSERT_GE(editor->session.samples().size(), 2u);
    const auto& list = editor->sampleListArea;
    // Rows are 29 px high and 14 is about the middle of one. For row 1 of a list at (8, 182) the
    // point is (11, 225).
    const auto rowGround = [&](const juce::Image& image, int row)
    { return image.getPixelAt(list.getX() + 3, list.getY() + 29 * row + 14); };

    const auto before = paintEditor();
    editor->apply(editor->session.previewSample(1));
    const auto during = paintEditor();
    // Row 0 must not change, which shows that the highlight belongs to the previewed row alone.
    EXPECT_EQ(rowGround(during, 0), rowGround(before, 0));
    // The two bounds on the red channel leave room for a change of shade but still demand a clear
    // step in brightness.
    EXPECT_GT(rowGround(during, 1).getRed(), 0x40);
    EXPECT_LT(rowGround(before, 1).getRed(), 0x30);
    // The clock stands at zero while a preview plays.
    EXPECT_DOUBLE_EQ(editor->session.playClock(), 0.0);
}

// Pictures of the whole window for a person to look at: set CLOPWRIGHT_PAINT_PICTURES to a folder.
TEST_F(EditorPaint, WritesPicturesWhenAsked)
{
    const auto target = juce::SystemStats::getEnvironmentVariable("CLOPWRIGHT_PAINT_PICTURES", {});
    if (target.isEmpty())
        GTEST_SKIP() << "CLOPWRIGHT_PAINT_PICTURES is not set";
    const juce::File out(target);
    ASSERT_TRUE(out.createDirectory());

    // Writes six pictures for each name, three sizes in two languages, such as
    // empty-1200x740-en.png.
    const auto write = [&](const juce::String& name)
    {
        for (const auto& size :
             {juce::Point<int>(1200, 740), juce::Point<int>(1260, 780), juce::Point<int>(960, 600)})
            for (const bool polish : {false, true})
            {
                editor->setSize(size.x, size.y);
                editor->applyLanguage(polish);
                const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
                const auto file = out.getChildFile(name + "-" + juce::String(size.x) + "x" +
                                                   juce::String(size.y) + (polish ? "-pl" : "-en") + ".png");
                // A JUCE FileOutputStream appends to an existing file, so a picture from an
                // earlier run has to go first.
                file.deleteFile();
                juce::FileOutputStream stream(file);
                ASSERT_TRUE(stream.openedOk());
                ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
            }
    };

    // The order matters because the state builds up: nothing loaded, then a render with the saddle
    // on, then a preview on top of it.
    write("empty");
    editor->apply(editor->session.toggleFlag(ParameterFlag::saddle));
    renderGravel();
    write("render");
    editor->apply(editor->session.previewSample(2));
    write("preview");
}

} // namespace
} // namespace clop
