#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reads the XML out of a stored state blob: the framework's binary container (magic, length, text), with
    the same rules as the framework's own reader, but only text that is well-formed enough to be parsed
    safely and written back unchanged. Returns null for anything else. */
std::unique_ptr<juce::XmlElement> readStoredState (const void* data, int sizeInBytes);

/** Turns the text of every child's "value" into a number, read the C way whatever the locale (the
    framework's own number reader overflows on long exponents). A value that is not a number counts as
    missing: its child is removed, so that the parameter takes its default, since "nan" would pass any
    range limit. */
void readStoredValues (juce::ValueTree& tree);
