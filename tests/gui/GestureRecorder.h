#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace gui_testing
{
/** Listens to every parameter of a processor and logs, in order, what a host would be told: "b3_freq
    begin", "b3_freq value", "b3_freq end". The last value set per parameter is kept as well. */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    std::vector<std::string> log;

    void clear() { log.clear(); }

    /** The entries of the log that name this parameter. */
    std::vector<std::string> of (const juce::String& id) const
    {
        std::vector<std::string> result;
        const auto prefix = id.toStdString() + " ";

        for (auto& entry : log)
            if (entry.rfind (prefix, 0) == 0)
                result.push_back (entry);

        return result;
    }

    /** Parameters with a begin that no end followed, and ends without a begin. */
    std::vector<std::string> unbalanced() const
    {
        std::map<std::string, int> open;

        for (auto& entry : log)
        {
            const auto space = entry.find (' ');
            const auto id = entry.substr (0, space);
            const auto kind = entry.substr (space + 1);

            if (kind == "begin")
                ++open[id];
            else if (kind == "end")
                --open[id];
        }

        std::vector<std::string> result;

        for (auto& [id, count] : open)
            if (count != 0)
                result.push_back (id + " " + std::to_string (count));

        return result;
    }

private:
    juce::String idOf (int index) const
    {
        if (auto* withId =
                dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->getParameterID();

        return juce::String (index);
    }

    void parameterValueChanged (int index, float) override
    {
        log.push_back ((idOf (index) + " value").toStdString());
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        log.push_back ((idOf (index) + (starting ? " begin" : " end")).toStdString());
    }

    juce::AudioProcessor& processor;
};

/** The recorded entries of a parameter are one gesture: a begin first, an end last, no second begin. */
inline void expectOneGesture (const GestureRecorder& recorder, const std::string& id)
{
    const auto entries = recorder.of (id);
    ASSERT_GE (entries.size(), 3u);
    EXPECT_EQ (entries.front(), id + " begin");
    EXPECT_EQ (entries.back(), id + " end");
    EXPECT_EQ (std::count (entries.begin(), entries.end(), id + " begin"), 1);
}
} // namespace gui_testing
