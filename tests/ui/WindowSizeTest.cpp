#include "ui/platform/WindowSize.h"

#include <gtest/gtest.h>

namespace clop
{
namespace
{

TEST(WindowSize, FollowsTheUserAreaUpToItsCap)
{
    struct Case
    {
        int userWidth, userHeight, width, height;
    };
    const Case cases[] = {
        {1920, 1040, 1260, 780}, // 1920 x 1080 with a 40 px task bar
        {1280, 760, 1250, 705},  // 1280 x 800 with a 40 px task bar
        {1290, 835, 1260, 780},  // exactly the cap
        {3840, 2160, 1260, 780}, // large screens keep the cap
        {1289, 834, 1259, 779},  // one pixel below the cap on both axes
    };
    for (const auto& c : cases)
    {
        const auto size = mainWindowSize(c.userWidth, c.userHeight);
        EXPECT_EQ(size.x, c.width) << c.userWidth << " x " << c.userHeight;
        EXPECT_EQ(size.y, c.height) << c.userWidth << " x " << c.userHeight;
    }
}

} // namespace
} // namespace clop
