/*
 * Converts between seconds and the duration dial's text. The two directions are not inverses,
 * because parsing ignores the minutes: 75 s is written "01:15.00" and read back as 15.
 */
#include "settings/DurationText.h"

#include <cmath>
#include <cstdio>

namespace clop
{

juce::String formatDuration(double seconds)
{
    // nearbyint rounds halves to even under the default rounding mode.
    const auto c = static_cast<long long>(std::nearbyint(seconds * 100.0));
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d.%02d", static_cast<int>(c / 6000),
                  static_cast<int>((c / 100) % 60), static_cast<int>(c % 100));
    return text;
}

double parseDuration(const juce::String& text)
{
    const int colon = text.indexOfChar(':');
    auto number = (colon >= 0 ? text.substring(colon + 1) : text).replace(",", ".").trimStart();

    // The leading decimal number: optional sign, digits, one point, digits.
    int end = 0;
    const int length = number.length();
    if (end < length && (number[end] == '-' || number[end] == '+'))
        ++end;
    bool digits = false, point = false;
    for (; end < length; ++end)
    {
        // Stops at the first other character, so "12,5 s" yields 12.5.
        const auto ch = number[end];
        if (ch >= '0' && ch <= '9')
            digits = true;
        else if (ch == '.' && !point)
            point = true;
        else
            break;
    }
    // A lone sign or point holds no number.
    if (!digits)
        return 0.0;
    const double value = number.substring(0, end).getDoubleValue();
    return std::isfinite(value) ? value : 0.0;
}

} // namespace clop
