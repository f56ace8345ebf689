#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the whole product. A translucent colour is one of these with its alpha byte
    replaced (juce::Colour::withAlpha with an 8-bit value). */
namespace zelvo
{
inline const juce::Colour plotTop{ 0xff081a3a };
inline const juce::Colour plotBottom{ 0xff040c1e };
inline const juce::Colour inkNavy{ 0xff061430 };
inline const juce::Colour deepNavy{ 0xff0a2147 };
inline const juce::Colour navy{ 0xff12386e };
inline const juce::Colour cardLine{ 0xff1d3b66 };
inline const juce::Colour cardLine2{ 0xff2f5f9e };
inline const juce::Colour titleLine{ 0xff2f7fc4 };
inline const juce::Colour softBlue{ 0xff2aa7ff };
inline const juce::Colour knobTop{ 0xff415f8b };
inline const juce::Colour iceBlue{ 0xff8fd0ff };
inline const juce::Colour mutedText{ 0xffa9bbd6 };
inline const juce::Colour paleText{ 0xffcfe3ff };
inline const juce::Colour white{ 0xffffffff };
inline const juce::Colour amber{ 0xffffcf3f };
inline const juce::Colour orange{ 0xffff7a2a };
inline const juce::Colour signalRed{ 0xffff4a3a };
} // namespace zelvo
