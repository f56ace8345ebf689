#pragma once

#include "GestureRecorder.h"
#include "GuiTestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

namespace gui_testing
{

/** Three log entries of one complete single change. */
inline std::vector<std::string> singleChange (const juce::String& id)
{
    const auto name = id.toStdString();
    return { name + " begin", name + " value", name + " end" };
}

/** The framework leaves Xlib's default error handler, which ends the program at the first error, in
    place unless the program is a standalone app. A menu window on a bare virtual display (no window
    manager) sets properties whose atoms do not exist there; the app ignores such errors, and so do the
    tests that open a real menu. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

/** Takes the place of a component's cached image to count its repaint requests: every repaint() of a
    visible component reaches it, and goes no further. */
struct RepaintCounter : juce::CachedComponentImage
{
    int count = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return false;
    }
    void releaseResources() override {}
};

/** Drives a display with synthetic mouse events, as the framework delivers them. */
struct PointerFixture : DisplayFixture
{
    GestureRecorder recorder{ *processor };

    static constexpr auto left = juce::ModifierKeys::leftButtonModifier;
    static constexpr auto right = juce::ModifierKeys::rightButtonModifier;
    static constexpr auto shift = juce::ModifierKeys::shiftModifier;
    static constexpr auto alt = juce::ModifierKeys::altModifier;

    juce::MouseEvent event (juce::Point<float> p, int modifiers, int clicks = 1) const
    {
        return mouseEventOn (*display, p, juce::ModifierKeys (modifiers), clicks);
    }

    float param (const char* id) const { return testing_helpers::getParam (*processor, id); }
    float bandParam (int band, const char* suffix) const
    {
        return param (WellenschnitzerProcessor::bandId (band, suffix).toRawUTF8());
    }

    void down (juce::Point<float> p, int mods = left) { display->mouseDown (event (p, mods)); }
    void dragTo (juce::Point<float> p, int mods = left) { display->mouseDrag (event (p, mods)); }
    void up (juce::Point<float> p, int mods = 0) { display->mouseUp (event (p, mods)); }

    /** A press, a drag to to and a release, with the same modifiers throughout. */
    void drag (juce::Point<float> from, juce::Point<float> to, int mods = 0)
    {
        down (from, left | mods);
        dragTo (to, left | mods);
        up (to, mods);
    }

    /** Both clicks of a double-click, then the double-click itself: the framework's order. */
    void doubleClick (juce::Point<float> p)
    {
        down (p);
        up (p);
        display->mouseDown (event (p, left, 2));
        display->mouseUp (event (p, 0, 2));
        display->mouseDoubleClick (event (p, 0, 2));
    }

    void wheel (juce::Point<float> p, float deltaY, bool reversed = false, int mods = 0)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        details.isSmooth = false;
        details.isInertial = false;
        display->mouseWheelMove (event (p, mods), details);
    }
};
} // namespace gui_testing
