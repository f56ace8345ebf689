// A window of the framework with nothing of ours in it, titled like the app, so that bench/idle_cpu.py
// can measure what any window costs at rest on the same display (the framework's own timers, its vertical
// blank timer among them) beside what the app costs:
//   /usr/bin/python3 bench/idle_cpu.py build/tools/bare_window

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Blank : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkblue); }
};

struct BareWindowApp : public juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "Bare window"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }

    void initialise (const juce::String&) override
    {
        // The app's window title and editor size, so the measuring script finds and sizes it the same way.
        window = std::make_unique<juce::DocumentWindow> ("Vazizirivez Wellenschnitzer", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton);
        window->setContentOwned (new Blank(), false);
        window->getContentComponent()->setSize (1100, 760);
        window->setSize (1100, 760 + window->getTitleBarHeight());
        window->setVisible (true);
    }

    void shutdown() override { window.reset(); }

    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (BareWindowApp)
