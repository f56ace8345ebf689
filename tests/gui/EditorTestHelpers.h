#pragma once

#include "GestureRecorder.h"
#include "GuiTestHelpers.h"
#include "RepaintRecorder.h"
#include "editor/WellenschnitzerEditor.h"
#include "engine/WellenschnitzerProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace juce
{
// The framework's own step of its message loop. Its public loops are compiled out of a plug-in build
// (JUCE_MODAL_LOOPS_PERMITTED is 0), so the tests that need timers and asynchronous updates to run
// call this one directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** The editor's insides, for tests and benchmarks (a friend of the editor). */
struct EditorProbe
{
    explicit EditorProbe (WellenschnitzerEditor& e)
        : editor (e)
        , content (e.content)
        , websiteLink (e.websiteLink)
        , display (e.display)
        , analyzerLabel (e.analyzerLabel)
        , scaleLabel (e.scaleLabel)
        , analyzerButtons (e.analyzerButtons)
        , scaleButtons (e.scaleButtons)
        , bandButtons (e.bandButtons)
        , bypassButton (e.bypassButton)
        , deleteButton (e.deleteButton)
        , listenButton (e.listenButton)
        , typeBox (e.typeBox)
        , slopeBox (e.slopeBox)
        , placeBox (e.placeBox)
        , keyBox (e.keyBox)
        , typeLabel (e.typeLabel)
        , slopeLabel (e.slopeLabel)
        , placeLabel (e.placeLabel)
        , knobs (e.knobs)
        , outputKnob (e.outputKnob)
        , meter (e.meter)
        , tooltipWindow (e.tooltipWindow)
        , frameClock (e.frameClock)
    {
    }

    WellenschnitzerEditor& editor;
    WellenschnitzerEditor::Content& content;
    juce::HyperlinkButton& websiteLink;
    EqDisplay& display;
    juce::Label& analyzerLabel;
    juce::Label& scaleLabel;
    std::array<juce::TextButton, 4>& analyzerButtons;
    std::array<juce::TextButton, 4>& scaleButtons;
    std::array<juce::TextButton, 8>& bandButtons;
    juce::TextButton& bypassButton;
    juce::TextButton& deleteButton;
    juce::TextButton& listenButton;
    juce::ComboBox& typeBox;
    juce::ComboBox& slopeBox;
    juce::ComboBox& placeBox;
    juce::ComboBox& keyBox;
    juce::Label& typeLabel;
    juce::Label& slopeLabel;
    juce::Label& placeLabel;
    std::array<WellenschnitzerEditor::Knob, 7>& knobs;
    WellenschnitzerEditor::Knob& outputKnob;
    OutputMeter& meter;
    juce::TooltipWindow& tooltipWindow;
    juce::Timer& frameClock;

    /** The band the controls are bound to (-1: none); the editor binds them when it opens. */
    int currentBand() const { return editor.boundBand.value(); }
    bool bypassAttached() const { return editor.bypassBinding.isBound(); }
    bool typeAttached() const { return editor.typeBinding.isBound(); }
    bool slopeAttached() const { return editor.slopeBinding.isBound(); }
    bool placeAttached() const { return editor.placeBinding.isBound(); }
    void selectBand (int band) { editor.selectBand (band); }

    /** One tick of the editor's 15 Hz poll. */
    void poll() { editor.timerCallback(); }
};

namespace gui_testing
{
/** A parameterised case's own name as the test name. */
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

/** Runs the message loop for a while: timers fire and asynchronous updates arrive. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Presses and releases the left button in the middle of a component. */
inline void click (juce::Component& c)
{
    const auto e =
        mouseEventOn (c, c.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (e);
    c.mouseUp (e);
}

/** Counts the repaint requests that reach a component, from itself or any child. While installed it
    also stands in for the component's painting, so remove it before painting into an image. Declare it
    after the component: it uninstalls itself when it goes. */
class RepaintSpy
{
public:
    explicit RepaintSpy (juce::Component& c)
        : component (c)
    {
        // The component owns its cached image; installing one asks for a repaint, which is no news.
        component.setCachedComponentImage (recorder = new RepaintRecorder (component));
        recorder->areas.clear();
    }

    ~RepaintSpy() { component.setCachedComponentImage (nullptr); }

    int count() const { return (int) recorder->areas.size(); }

    /** True when a request covered some of the given area (in the spied component's coordinates). */
    bool touched (juce::Rectangle<int> area) const
    {
        for (auto& a : recorder->areas)
            if (a.intersects (area))
                return true;

        return false;
    }

    /** Everything asked for since the last reset, as a window's peer gathers it. */
    juce::RectangleList<int> region() const { return recorder->region(); }

    void reset() { recorder->areas.clear(); }

private:
    juce::Component& component;
    RepaintRecorder* recorder = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RepaintSpy)
};

/** A processor with an editor opened on it, and the editor's insides. */
struct EditorFixture
{
    std::unique_ptr<WellenschnitzerProcessor> processor = std::make_unique<WellenschnitzerProcessor>();
    std::unique_ptr<WellenschnitzerEditor> editor;
    std::unique_ptr<EditorProbe> probe;

    ~EditorFixture() { close(); }

    void open()
    {
        editor = std::make_unique<WellenschnitzerEditor> (*processor);
        probe = std::make_unique<EditorProbe> (*editor);
    }

    void close()
    {
        probe.reset();
        editor.reset();
    }

    void set (const juce::String& id, float value) { testing_helpers::setParam (*processor, id, value); }
    float get (const juce::String& id) const { return testing_helpers::getParam (*processor, id); }

    void setBand (int band, const char* suffix, float value)
    {
        set (WellenschnitzerProcessor::bandId (band, suffix), value);
    }

    float getBand (int band, const char* suffix) const
    {
        return get (WellenschnitzerProcessor::bandId (band, suffix));
    }

    /** Paints the whole window into an image of its size. */
    juce::Image paintWindow() const
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }
};
} // namespace gui_testing
