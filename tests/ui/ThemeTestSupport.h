/*
 * Test helpers that draw one part of a Theme button into an off-screen image, so a test can
 * inspect pixels without a window. The two button helpers hand their drawing call to paintInto,
 * which sizes the image from the component, at least 1 x 1. maxAlpha then tells whether anything
 * was painted in a region.
 */
#pragma once

#include "ui/controls/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop::test
{

// A transparent software image the size of the component, painted by paint(g).
template <typename Paint> juce::Image paintInto(const juce::Component& component, Paint&& paint)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    paint(g);
    return image;
}

inline juce::Image paintButtonText(Theme& theme, juce::TextButton& button, bool highlighted = false,
                                   bool down = false)
{
    return paintInto(button, [&](juce::Graphics& g) { theme.drawButtonText(g, button, highlighted, down); });
}

inline juce::Image paintButtonBackground(Theme& theme, juce::TextButton& button, bool highlighted, bool down)
{
    return paintInto(button, [&](juce::Graphics& g)
                     { theme.drawButtonBackground(g, button, {}, highlighted, down); });
}

inline juce::uint8 maxAlpha(const juce::Image& image, juce::Rectangle<int> area = {})
{
    // An empty area, the default, means the whole image; pixels outside the image read as
    // transparent and add nothing.
    if (area.isEmpty())
        area = image.getBounds();
    juce::uint8 most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax(most, image.getPixelAt(x, y).getAlpha());
    return most;
}

} // namespace clop::test
