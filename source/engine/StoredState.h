#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads the XML out of a stored state blob: the framework's binary container (magic, length, text), with
    the same rules as the framework's own reader, but only text that is well-formed enough to be parsed
    safely and written back unchanged. Returns null for anything else. */
std::unique_ptr<juce::XmlElement> readStoredState (const void* data, int sizeInBytes);
