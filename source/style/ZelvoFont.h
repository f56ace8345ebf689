#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zelvo
{
/** Font style bits, as in juce::Font's style flags. */
enum FontStyle
{
    regular = 0,
    bold = 1,
    italic = 2
};

/** The one place where fonts are made: the house family at the given height, style bits 1 = bold and
    2 = italic. Where the family is not installed, the framework's default sans-serif stands in. */
juce::Font font (float size, int style);
} // namespace zelvo
