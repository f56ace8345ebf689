#include "engine/StoredState.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <set>

namespace
{
constexpr juce::uint32 containerMagic = 0x21324356; // "VC2!"

/** True when the bytes are complete, shortest-form UTF-8 without surrogates. The framework's parser reads
    past the end of a sequence cut short, and a byte that is no UTF-8 at all would be saved into a state
    that cannot be read back. */
bool isStrictUtf8 (const unsigned char* text, size_t length)
{
    size_t i = 0;

    while (i < length)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int continuation = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte

        if (lead >= 0xc2 && lead <= 0xdf)
            continuation = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuation = 2;
            if (lead == 0xe0)
                low = 0xa0; // overlong
            if (lead == 0xed)
                high = 0x9f; // surrogates
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuation = 3;
            if (lead == 0xf0)
                low = 0x90; // overlong
            if (lead == 0xf4)
                high = 0x8f; // beyond U+10FFFF
        }
        else
        {
            return false;
        }

        if (i + (size_t) continuation >= length)
            return false;

        for (int k = 1; k <= continuation; ++k)
        {
            const auto c = text[i + (size_t) k];
            const auto lo = k == 1 ? low : (unsigned char) 0x80;
            const auto hi = k == 1 ? high : (unsigned char) 0xbf;

            if (c < lo || c > hi)
                return false;
        }

        i += (size_t) continuation + 1;
    }

    return true;
}

/** A processing instruction is allowed only as the declaration at the very start: inside an element the
    framework's parser can loop forever on one. */
bool hasOnlyLeadingDeclaration (const char* text, size_t length)
{
    size_t start = 0;
    while (start < length && juce::CharacterFunctions::isWhitespace (text[start]))
        ++start;

    for (size_t i = start + 1; i + 1 < length; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return false;

    return true;
}

/** XML forbids an attribute named twice in one element; the framework's parser would read the first and
    save the last, so a state would change on every save and load. */
bool hasUniqueAttributes (const juce::XmlElement& element)
{
    std::set<juce::String> names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (!names.insert (element.getAttributeName (i)).second)
            return false;

    for (auto* child : element.getChildIterator())
        if (!hasUniqueAttributes (*child))
            return false;

    return true;
}
/** strtod in the C locale: a decimal point whatever the user's language, whitespace and a sign allowed,
    "nan" and "inf" read as such, overflow to infinity, underflow to zero, no text at all as zero. */
double readNumber (const juce::String& text)
{
    static const auto cLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return strtod_l (text.toRawUTF8(), nullptr, cLocale);
}
} // namespace

void readStoredValues (juce::ValueTree& tree)
{
    static const juce::Identifier valueId{ "value" };

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        if (!child.hasProperty (valueId))
            continue;

        const auto value = readNumber (child.getProperty (valueId).toString());

        if (std::isnan (value))
            tree.removeChild (i, nullptr);
        else
            child.setProperty (valueId, value, nullptr);
    }
}

std::unique_ptr<juce::XmlElement> readStoredState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != containerMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    // A length beyond the data is cut to the data; the text ends at its first zero byte, as a string does.
    const auto* text = bytes + 8;
    const auto available = (size_t) std::min (declaredLength, sizeInBytes - 8);
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    if (length == 0 || !isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), length)
        || !hasOnlyLeadingDeclaration (text, length))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));

    if (xml == nullptr || !hasUniqueAttributes (*xml))
        return {};

    return xml;
}
