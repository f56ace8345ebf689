#pragma once

#include <juce_core/juce_core.h>

namespace zelvo
{
/** The name of the option key as the user's keyboard shows it: "⌥" on macOS, "Alt" elsewhere. */
inline juce::String optionKeyName()
{
#if JUCE_MAC
    return juce::String::fromUTF8 ("⌥");
#else
    return "Alt";
#endif
}
} // namespace zelvo
