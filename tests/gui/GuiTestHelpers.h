#pragma once

#include "TestHelpers.h"
#include "display/EqDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace gui_testing
{
/** True when every channel of a lies within tolerance of b's. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance
           && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** A mouse event of the main mouse source on a component, in its own coordinates. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> p,
                                      juce::ModifierKeys modifiers = juce::ModifierKeys(), int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             p,
             now,
             clicks,
             false };
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

/** Number of pixels in area that differ from the colour by more than tolerance in some channel. */
inline int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                     int tolerance)
{
    auto count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!near (image.getPixelAt (x, y), background, tolerance))
                ++count;

    return count;
}

/** A text drawn by one drawText call, as the renderer received it: glyphs only (spaces are not drawn). */
struct TextRun
{
    juce::String text;
    juce::Point<float> origin; // baseline start of the first glyph
    float width = 0.0f;        // from the first glyph's origin to the last glyph's end
    juce::Font font;
    juce::Colour colour;

    float centreX() const { return origin.x + width * 0.5f; }
};

struct FilledRect
{
    juce::Rectangle<float> area;
    juce::Colour colour;
};

struct FilledPath
{
    juce::Rectangle<float> bounds;
    juce::Colour colour;
};

/** The software renderer, recording what it is asked to draw: texts, rectangles and path fills with their
    colours, while it still paints every pixel into the image. */
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    std::vector<TextRun> texts;
    std::vector<FilledRect> rects;
    std::vector<FilledPath> paths;

    void saveState() override
    {
        fills.push_back (fill);
        LowLevelGraphicsSoftwareRenderer::saveState();
    }

    void restoreState() override
    {
        if (!fills.empty())
        {
            fill = fills.back();
            fills.pop_back();
        }

        LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    void setFill (const juce::FillType& f) override
    {
        fill = f;
        runOpen = false;
        LowLevelGraphicsSoftwareRenderer::setFill (f);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        rects.push_back ({ r, fill.colour });
        runOpen = false;
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replaceExistingContents) override
    {
        rects.push_back ({ r.toFloat(), fill.colour });
        runOpen = false;
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replaceExistingContents);
    }

    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        paths.push_back ({ p.getBoundsTransformed (t), fill.colour });
        runOpen = false;
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // The framework's own typefaces number their glyphs by character.
        const auto character = (juce::juce_wchar) glyphNumber;
        const auto font = getFont();
        const juce::Point<float> origin{ t.getTranslationX(), t.getTranslationY() };

        if (!runOpen || texts.empty() || std::abs (texts.back().origin.y - origin.y) > 0.5f)
        {
            texts.push_back ({ {}, origin, 0.0f, font, fill.colour });
            runOpen = true;
        }

        auto& run = texts.back();
        run.text += juce::String::charToString (character);
        run.width =
            origin.x + font.getStringWidthFloat (juce::String::charToString (character)) - run.origin.x;

        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    /** The first run with this text, or nullptr. */
    const TextRun* find (const juce::String& text) const
    {
        for (auto& run : texts)
            if (run.text == text)
                return &run;

        return nullptr;
    }

private:
    juce::FillType fill;
    std::vector<juce::FillType> fills;
    bool runOpen = false;
};

/** A text as the recorder sees it: without the spaces, which the renderer is never asked to draw. */
inline juce::String glyphsOf (const juce::String& text) { return text.removeCharacters (" "); }

/** A processor and its display at the editor's size, with helpers to set bands up. */
struct DisplayFixture
{
    std::unique_ptr<WellenschnitzerProcessor> processor = std::make_unique<WellenschnitzerProcessor>();
    std::unique_ptr<EqDisplay> display = std::make_unique<EqDisplay> (*processor);

    DisplayFixture() { display->setSize (1068, 392); }

    void set (const juce::String& id, float value) { testing_helpers::setParam (*processor, id, value); }

    void setBand (int band, const char* suffix, float value)
    {
        set (WellenschnitzerProcessor::bandId (band, suffix), value);
    }

    /** Puts a band on the curve: used, on, of the given kind, frequency and gain. */
    void addBand (int band, int type, float freq, float gain = 0.0f)
    {
        setBand (band, "used", 1.0f);
        setBand (band, "on", 1.0f);
        setBand (band, "type", (float) type);
        setBand (band, "freq", freq);
        setBand (band, "gain", gain);
    }

    juce::Image paint() const
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        display->paintEntireComponent (g, true);
        return image;
    }

    /** Paints through a recording renderer; the image gets the same pixels as paint() would give. */
    std::unique_ptr<RecordingContext> record (juce::Image& image) const
    {
        image = juce::Image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        auto context = std::make_unique<RecordingContext> (image);
        juce::Graphics g (*context);
        display->paintEntireComponent (g, true);
        return context;
    }

    juce::MouseEvent eventAt (juce::Point<float> p) const { return mouseEventOn (*display, p, {}, 0); }

    /** Moves the pointer to p as a real mouse move would. */
    void hover (juce::Point<float> p) { display->mouseMove (eventAt (p)); }

    /** The pointer leaves the display. */
    void leave() { display->mouseExit (eventAt ({ -10.0f, -10.0f })); }
};
} // namespace gui_testing
