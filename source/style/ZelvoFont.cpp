#include "style/ZelvoFont.h"

namespace zelvo
{
namespace
{
const char* const houseFamily = "Avenir Next";

juce::String styleName (int style)
{
    const auto isBold = (style & bold) != 0;
    const auto isItalic = style >= italic;

    if (isBold && isItalic)
        return "Bold Italic";
    if (isBold)
        return "Bold";
    if (isItalic)
        return "Italic";

    return "Regular";
}

// JUCE 7.0.5 has no juce::FontOptions and, unlike the newer font fallback, gives an unknown family an
// empty typeface on Linux, so its text draws no ink at all. The family list is read once: the installed
// fonts do not change while the program runs.
const juce::String& familyName()
{
    static const juce::String name = juce::Font::findAllTypefaceNames().contains (houseFamily)
                                         ? juce::String (houseFamily)
                                         : juce::Font::getDefaultSansSerifFontName();
    return name;
}
} // namespace

juce::Font font (float size, int style)
{
    // The three-argument constructor is 7.0.5's equivalent of juce::FontOptions (family, style, height).
    return juce::Font (familyName(), styleName (style), size);
}
} // namespace zelvo
