#include "ui/Dial.h"
#include "tests/ui/ThemeTestSupport.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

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
        pressed = juce::Time::getMillisecondCounterHiRes();
        send(juce::ModifierKeys::leftButtonModifier);
        bool held = dial.upButton.isDown();
        while (held && juce::Time::getMillisecondCounterHiRes() - pressed < 4500)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            held = dial.upButton.isDown();
        }
        return held;
    };
    auto callback = dial.onValueChange;
    bool held = false;
    for (int attempt = 0; attempt < 3 && !held; ++attempt)
    {
        dial.onValueChange = callback;
        held = holdOnce();
        dial.onValueChange = nullptr; // the release clicks once more
        send({});
    }
    dial.upButton.removeMouseListener(&events);
    dial.removeFromDesktop();
    ASSERT_TRUE(held) << "the button was let go before the test released it, three times";

    ASSERT_GT(stepTimes.size(), 20u);
    // Nothing happens on the press itself; the first repeat comes after the initial delay.
    // A timer may fire late on a loaded machine, and a timer started while the framework's timer thread
    // sleeps is counted from when that sleep began, so it may also fire up to one of its waits early (a
    // CI run saw 284 ms): the lower bounds sit well above the next-faster speed, the upper ones only
    // catch a repeat that is plainly wrong.
    EXPECT_GE(stepTimes[0] - pressed, 200);
    EXPECT_LE(stepTimes[0] - pressed, 1500);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_DOUBLE_EQ(values[i], (double)(i + 1)) << "each repeat moves exactly one interval";

    auto interval = [&](size_t i) { return stepTimes[i + 1] - stepTimes[i]; };
    double early = 0;
    for (size_t i = 0; i < 3; ++i)
        early += interval(i) / 3;
    EXPECT_GT(early, 75);
    EXPECT_LT(early, 300);
    double late = 0;
    const size_t n = stepTimes.size();
    for (size_t i = n - 6; i < n - 1; ++i)
        late += interval(i) / 5;
    EXPECT_GT(late, 30);
    EXPECT_LT(late, early * 0.75) << "the repeat speeds up while held";
}

} // namespace
} // namespace clop
