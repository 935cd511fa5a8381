// The framework's X11 declarations are only visible with this switch; nothing else here depends on it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/NativeWindow.h"

namespace clop
{

void raiseNativeWindow(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;
    const auto handle = (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xMapRaised(system->getDisplay(), handle);
    x11->xFlush(system->getDisplay());
#else
    juce::ignoreUnused(window);
#endif
}

} // namespace clop
