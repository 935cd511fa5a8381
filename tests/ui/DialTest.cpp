#include "ui/controls/Dial.h"
#include "tests/settings/ExpectedParameterTable.h"
#include "tests/ui/ThemeTestSupport.h"
#include "ui/controls/Palette.h"
#include "ui/editor/Editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace clop
{
namespace
{

Dial& configure(Dial& dial, double minimum, double maximum, double step, double value)
{
    dial.setSliderStyle(juce::Slider::LinearHorizontal);
    dial.setTextBoxStyle(juce::Slider::TextBoxRight, false, 68, 24);
    dial.setRange(minimum, maximum, step);
    dial.setValue(value, juce::dontSendNotification);
    dial.setSize(300, 30);
    return dial;
}

TEST(DialTest, EachStepMovesOneIntervalAndNotifiesBeforeTheClickReturns)
{
    struct Case
    {
        double start;
        bool up;
        double expected;
    };
    for (const auto& c : {Case{5, true, 5.5}, Case{5, false, 4.5}, Case{10, true, 10}, Case{0, false, 0},
                          Case{9.75, true, 10}})
    {
        Dial dial;
        configure(dial, 0, 10, c.start == 9.75 ? 0.25 : 0.5, c.start);
        double seen = -1;
        dial.onValueChange = [&] { seen = dial.getValue(); };
        (c.up ? dial.upButton : dial.downButton).onClick();
        EXPECT_DOUBLE_EQ(dial.getValue(), c.expected) << c.start << (c.up ? " up" : " down");
        if (c.expected != c.start)
        {
            EXPECT_DOUBLE_EQ(seen, c.expected) << "handler ran synchronously";
        }
    }
}

TEST(DialTest, SteppersSitAtTheRightEdgeOneAboveTheOther)
{
    Dial dial;
    configure(dial, 0, 1, 0.01, 0.5);
    EXPECT_EQ(dial.upButton.getComponentID(), "up");
    EXPECT_EQ(dial.downButton.getComponentID(), "down");
    EXPECT_EQ(dial.upButton.getBounds(), juce::Rectangle<int>(284, 0, 16, 15));
    EXPECT_EQ(dial.downButton.getBounds(), juce::Rectangle<int>(284, 15, 16, 15));
    dial.setSize(10, 31);
    EXPECT_EQ(dial.upButton.getBounds(), juce::Rectangle<int>(0, 0, 10, 15));
    EXPECT_EQ(dial.downButton.getBounds(), juce::Rectangle<int>(0, 15, 10, 16));
}

TEST(DialTest, PaintsTheBoxBehindTheTextBoxAndSteppers)
{
    Theme theme;
    Dial dial;
    configure(dial, 0, 1, 0.01, 0.5);
    dial.setLookAndFeel(&theme);
    const auto image = test::paintInto(dial, [&](juce::Graphics& g) { dial.paint(g); });
    dial.setLookAndFeel(nullptr);
    // The box spans the last 68 pixels: its outline at x = 232.7 .. its right edge, its fill inside.
    EXPECT_EQ(image.getPixelAt(225, 15).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(233, 15).getAlpha(), 100);
    EXPECT_EQ(image.getPixelAt(290, 15).getAlpha(), 255);
    EXPECT_LT(image.getPixelAt(290, 22).getBrightness(), 0.14f);
}

// The window's dial for every setting: its range, step, starting value and the unit after the number.
TEST(DialTest, EverySettingsDialShowsItsRangeStepDefaultAndUnit)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("clopwright-dial-test-" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());
    {
        Editor editor(EditorEnvironment{folder.getChildFile("data"), folder.getChildFile("renders"), "en", false});
        ASSERT_EQ(editor.dials.size(), test::expectedParameters.size());
        for (const auto& expected : test::expectedParameters)
        {
            const auto it = editor.dials.find(expected.key);
            ASSERT_NE(it, editor.dials.end()) << expected.key;
            Dial& dial = *it->second;
            EXPECT_EQ(dial.getMinimum(), expected.minimum) << expected.key;
            EXPECT_EQ(dial.getMaximum(), expected.maximum) << expected.key;
            EXPECT_EQ(dial.getInterval(), expected.step) << expected.key;
            EXPECT_EQ(dial.getValue(), expected.defaultValue) << expected.key;
            EXPECT_EQ(dial.getTextValueSuffix(), juce::String(expected.suffix)) << expected.key;
            const auto shown = dial.getTextFromValue(dial.getValue());
            if (juce::String(expected.key) == "duration")
                EXPECT_EQ(shown, "00:08.00");
            else
                EXPECT_TRUE(shown.endsWith(expected.suffix) &&
                            shown.dropLastCharacters(juce::String(expected.suffix).length()).getDoubleValue() ==
                                expected.defaultValue)
                    << expected.key << " shows " << shown;
        }
    }
    folder.deleteRecursively();
}

// A held stepper repeats after 380 ms, then every 95 ms, speeding up towards every 40 ms. While it
// repeats the button checks the mouse source's state and the pointer's real position, so the press goes
// through a window's peer with the pointer placed over the button: this needs a display (xvfb-run -a).
TEST(DialTest, HeldStepperRepeatsAfter380MsThenEvery95MsSpeedingUpTo40Ms)
{
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
        << "needs an X display (xvfb-run -a)";
    Dial dial;
    configure(dial, 0, 100000, 1, 0);
    dial.setOpaque(true);
    dial.addToDesktop(0);
    dial.setVisible(true);
    auto* peer = dial.getPeer();
    ASSERT_NE(peer, nullptr) << "needs an X display (xvfb-run -a)";

    std::vector<double> stepTimes;
    std::vector<double> values;
    dial.onValueChange = [&]
    {
        stepTimes.push_back(juce::Time::getMillisecondCounterHiRes());
        values.push_back(dial.getValue());
    };

    auto pumpUntil = [](auto&& done, int limitMs)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (!done() && juce::Time::getMillisecondCounter() - start < (juce::uint32)limitMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return done();
    };

    // The button checks the pointer's real position too, so the pointer goes there first, once the
    // window stands where it was put.
    dial.setTopLeftPosition(100, 100);
    ASSERT_TRUE(pumpUntil(
        [&] { return dial.isShowing() && peer->getBounds().getPosition() == juce::Point(100, 100); }, 3000));
    const auto target = dial.upButton.getScreenBounds().getCentre();
    juce::Desktop::setMousePosition(target);

    // The window system reports the pointer arriving (with no button down) as events of its own; they
    // have to be through before the synthetic press, or a late one releases the button. So the press waits
    // until the button shows the pointer over it and no mouse event has come for a while.
    struct EventClock : juce::MouseListener
    {
        double last = juce::Time::getMillisecondCounterHiRes();
        void mouseEnter(const juce::MouseEvent&) override { last = juce::Time::getMillisecondCounterHiRes(); }
        void mouseMove(const juce::MouseEvent&) override { last = juce::Time::getMillisecondCounterHiRes(); }
        void mouseExit(const juce::MouseEvent&) override { last = juce::Time::getMillisecondCounterHiRes(); }
    } events;
    dial.upButton.addMouseListener(&events, false);
    const auto centre = dial.upButton.getBounds().getCentre().toFloat();
    auto send = [&](juce::ModifierKeys mods)
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    // Holds the upper stepper for 4.5 s (the repeat reaches its fastest speed after 4 s). Returns false
    // when something other than the test let go of it early, which only a stray event from the window
    // system does; the hold is then tried again.
    double pressed = 0.0;
    auto holdOnce = [&]
    {
        pumpUntil(
            [&]
            {
                return dial.upButton.getState() == juce::Button::buttonOver &&
                       juce::Time::getMillisecondCounterHiRes() - events.last > 300;
            },
            5000);
        send({}); // in case the window system sent no arrival of its own
        EXPECT_EQ(dial.upButton.getState(), juce::Button::buttonOver);
        stepTimes.clear();
        values.clear();
        dial.setValue(0, juce::dontSendNotification);
        // Pressed from inside a timer callback: the framework's timer thread has just counted its time
        // then, so the repeat timer the press starts is not counted from an earlier moment and cannot fire
        // early by up to one of that thread's waits.
        pressed = 0.0;
        juce::Timer::callAfterDelay(1,
                                    [&]
                                    {
                                        pressed = juce::Time::getMillisecondCounterHiRes();
                                        send(juce::ModifierKeys::leftButtonModifier);
                                    });
        pumpUntil([&] { return pressed > 0.0; }, 5000);
        bool held = dial.upButton.isDown();
        while (held && juce::Time::getMillisecondCounterHiRes() - pressed < 4500)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            held = dial.upButton.isDown();
        }
        return held;
    };
    // What a hold measured. A timer fires late on a loaded machine, and early only by as long as the
    // message that pressed waited; a late repeat lengthens an interval (and the next one may be halved to
    // catch up). So the lower bounds leave room for a late press, and the upper bounds take the quickest
    // of several repeats, with the hold tried again when a busy moment broke one of them: a slower repeat
    // than asked for breaks them every time.
    struct Hold
    {
        double first = 0;    // press to first step
        double quickEarly = 0, meanEarly = 0; // over the first repeats, around 0.4 ... 0.9 s
        double quickLate = 0, meanLate = 0;   // over the repeats after 4 s
        bool fastEnough() const { return first <= 500 && quickEarly < 150 && quickLate < 70; }
    };
    auto measure = [&]
    {
        Hold h;
        h.first = stepTimes[0] - pressed;
        auto interval = [&](size_t i) { return stepTimes[i + 1] - stepTimes[i]; };
        h.quickEarly = 1e9;
        for (size_t i = 0; i < 5; ++i)
            h.quickEarly = std::min(h.quickEarly, interval(i));
        for (size_t i = 0; i < 3; ++i)
            h.meanEarly += interval(i) / 3;
        h.quickLate = 1e9;
        size_t lateCount = 0;
        for (size_t i = 0; i + 1 < stepTimes.size(); ++i)
            if (stepTimes[i] - pressed > 4000)
            {
                h.quickLate = std::min(h.quickLate, interval(i));
                h.meanLate += interval(i);
                ++lateCount;
            }
        h.meanLate = lateCount > 0 ? h.meanLate / static_cast<double>(lateCount) : 1e9;
        return h;
    };

    auto callback = dial.onValueChange;
    Hold hold;
    bool measured = false;
    for (int attempt = 0; attempt < 4 && !(measured && hold.fastEnough()); ++attempt)
    {
        dial.onValueChange = callback;
        const bool held = holdOnce();
        dial.onValueChange = nullptr; // the release clicks once more
        send({});
        if (!held || stepTimes.size() < 20)
            continue; // let go early by a stray event from the window system
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_DOUBLE_EQ(values[i], (double)(i + 1)) << "each repeat moves exactly one interval";
        hold = measure();
        measured = true;
    }
    dial.upButton.removeMouseListener(&events);
    dial.removeFromDesktop();
    ASSERT_TRUE(measured) << "the button was let go before the test released it, every time";

    // Nothing happens on the press itself; the first repeat comes after the initial delay of 380 ms.
    EXPECT_GE(hold.first, 200);
    EXPECT_LE(hold.first, 500);
    // Then about every 95 ms ...
    EXPECT_GT(hold.meanEarly, 75);
    EXPECT_LT(hold.quickEarly, 150);
    // ... speeding up to every 40 ms once held for 4 s.
    EXPECT_GT(hold.meanLate, 30);
    EXPECT_LT(hold.quickLate, 70);
    EXPECT_LT(hold.meanLate, hold.meanEarly * 0.75) << "the repeat speeds up while held";
}

} // namespace
} // namespace clop
