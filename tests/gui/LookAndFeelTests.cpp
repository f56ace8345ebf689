/*
 * Checks what the look-and-feel draws and returns by calling its drawing, layout, font and colour
 * functions directly, without opening an editor. The drawing tests render into a cleared
 * transparent image and then read single pixels at computed places, or count the pixels that
 * differ from the empty image. Knob pairs a slider with such an image and turns an angle and
 * radius into a pixel, so that the table of KnobCase values can say where the arc is expected. The
 * layout, font and colour tests need no image for their comparisons and go through tables of
 * expected values, except that the font test also renders a word to see that it leaves ink.
 */
#include "GuiTestHelpers.h"

#include "style/Palette.h"
#include "style/ZelvoFont.h"
#include "style/ZelvoLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using gui_testing::countInk;
using gui_testing::near;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Angles run clockwise from 12 o'clock, as JUCE's rotary sliders have them. The sweep goes from
// the lower left (225 degrees) over the top at 2 pi to the lower right (495, that is 135 degrees),
// 1.5 pi in all.
constexpr float startAngle = 1.25f * pi;
constexpr float endAngle = 2.75f * pi;

// A range instead of one colour, so that different shades along the arc pass. The low blue limit
// keeps out white and other pale colours.
bool isWarm (juce::Colour c) { return c.getRed() > 0xf0 && c.getGreen() > 0x70 && c.getBlue() < 0x50; }

/** A knob of the band panel's size (76 x 98 knob area): centre (38, 49), track radius 32.5. */
struct Knob
{
    // Not attached to the slider: draw() calls it directly and hands the slider over as an
    // argument.
    ZelvoLookAndFeel lookAndFeel;
    juce::Slider slider{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    // The last argument clears the image to transparent, so whatever is found in it later was
    // drawn by the test.
    juce::Image image{ juce::Image::ARGB, 76, 98, true };

    Knob (double minimum, double maximum, double value, bool enabled)
    {
        // The range has to come first, because setValue limits the value to the current range.
        // With the default range of 0 to 10, a value of -15 would end up as 0.
        slider.setRange (minimum, maximum);
        slider.setValue (value, juce::dontSendNotification);
        slider.setEnabled (enabled);
    }

    // A smaller width or height shrinks only the area handed to the look-and-feel. The image keeps
    // its 76 x 98 pixels, and at() keeps assuming the centre of the full size.
    void draw (int width = 76, int height = 98)
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, width, height,
                                      (float) slider.valueToProportionOfLength (slider.getValue()),
                                      startAngle, endAngle, slider);
    }

    juce::Colour at (float angle, float radius) const
    {
        // With the angle measured clockwise from the top, x takes the sine and y the negated
        // cosine, as y grows downwards. Floor picks the pixel that contains the point: angle 2 pi
        // at radius 32.5 gives (38, 16.5), pixel (38, 16).
        return image.getPixelAt ((int) std::floor (38.0f + radius * std::sin (angle)),
                                 (int) std::floor (49.0f - radius * std::cos (angle)));
    }
};

struct KnobCase
{
    const char* name;
    double minimum;
    double maximum;
    double value;
    bool enabled;
    // An empty list here or in trackAngles checks nothing of that kind, so a case without an arc
    // has to name track angles to prove it.
    std::vector<float> warmAngles;  // in units of pi, where the value arc must be
    std::vector<float> trackAngles; // in units of pi, where only the track may be
    // Expected at radius 15 on the value's angle, well inside the track.
    juce::Colour pointer;
};

class KnobTest : public ::testing::TestWithParam<KnobCase>
{
};
} // namespace

TEST_P (KnobTest, ValueArcAndPointer)
{
    const auto c = GetParam();
    Knob knob (c.minimum, c.maximum, c.value, c.enabled);
    knob.draw();

    for (auto a : c.warmAngles)
        EXPECT_TRUE (isWarm (knob.at (a * pi, 32.5f))) << c.name << " at " << a;

    // The track has one flat colour, so a narrow tolerance will do, where the arc needs the wider
    // isWarm.
    for (auto a : c.trackAngles)
        EXPECT_TRUE (near (knob.at (a * pi, 32.5f), zelvo::cardLine, 4)) << c.name << " at " << a;

    // The same mapping as in draw(). The disabled case, 20 in -30 to 30, has proportion 50 / 60
    // and so an angle of 1.25 + 0.833 * 1.5 = 2.5 pi: the pointer still follows the value although
    // no arc is drawn.
    const auto valueAngle =
        startAngle + (float) knob.slider.valueToProportionOfLength (c.value) * (endAngle - startAngle);
    EXPECT_TRUE (near (knob.at (valueAngle, 15.0f), c.pointer, 4)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, KnobTest,
                          ::testing::Values (KnobCase{ "symmetric range at 0 draws no arc",
                                                       -30,
                                                       30,
                                                       0,
                                                       true,
                                                       {},
                                                       { 1.9f, 2.1f, 1.4f },
                                                       zelvo::white },
                                             KnobCase{ "symmetric range runs from the top",
                                                       -30,
                                                       30,
                                                       10,
                                                       true,
                                                       { 2.05f, 2.2f },
                                                       { 1.95f, 1.5f },
                                                       zelvo::white },
                                             KnobCase{ "symmetric range below 0 runs back from the top",
                                                       -30,
                                                       30,
                                                       -15,
                                                       true,
                                                       { 1.9f, 1.7f },
                                                       { 2.1f },
                                                       zelvo::white },
                                             KnobCase{ "asymmetric range at its minimum draws no arc",
                                                       0.1,
                                                       30,
                                                       0.1,
                                                       true,
                                                       {},
                                                       { 1.4f, 2.0f, 2.6f },
                                                       zelvo::white },
                                             KnobCase{ "asymmetric range at its maximum covers the track",
                                                       0.1,
                                                       30,
                                                       30,
                                                       true,
                                                       { 1.35f, 2.0f, 2.65f },
                                                       {},
                                                       zelvo::white },
                                             KnobCase{ "disabled knob: no arc and a muted pointer",
                                                       -30,
                                                       30,
                                                       20,
                                                       false,
                                                       {},
                                                       { 2.1f, 2.3f },
                                                       zelvo::mutedText }));

TEST (Knob, TooSmallForAnArcDrawsNothing)
{
    // A slider 30 px high keeps a 10 px knob area: radius 2, track radius below 0.
    Knob knob (-30, 30, 10, true);
    knob.draw (76, 10);
    // The whole image is searched, not just the 10 px strip, so that anything drawn outside the
    // given area is caught too. With a tolerance of 0 even a faint pixel counts.
    EXPECT_EQ (countInk (knob.image, knob.image.getBounds(), juce::Colours::transparentBlack, 0), 0);
}

TEST (ComboBox, ArrowAndOutlineGeometry)
{
    ZelvoLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (120, 28);
    juce::Image image (juce::Image::ARGB, 120, 28, true);
    {
        juce::Graphics g (image);
        // The button rectangle is passed as all zeros, yet the arrow is expected near the right
        // edge: its place must not depend on that rectangle.
        lookAndFeel.drawComboBox (g, 120, 28, false, 0, 0, 0, 0, box);
    }

    // The arrow: top edge at y = 12 from x = 99.5 to 108.5, tip at (104, 17).
    for (auto [x, y] :
         { std::pair{ 104, 12 }, std::pair{ 101, 12 }, std::pair{ 107, 12 }, std::pair{ 104, 15 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), zelvo::iceBlue, 8)) << x << "," << y;

    // Points just above, below and beside the arrow. In a negative check the larger tolerance is
    // the stricter one: these pixels have to be clearly different, not merely a little off.
    for (auto [x, y] :
         { std::pair{ 104, 11 }, std::pair{ 104, 17 }, std::pair{ 98, 13 }, std::pair{ 110, 13 } })
        EXPECT_FALSE (near (image.getPixelAt (x, y), zelvo::iceBlue, 60)) << x << "," << y;

    // Idle outline and the navy gradient inside.
    EXPECT_TRUE (near (image.getPixelAt (60, 0), zelvo::cardLine2, 4));
    EXPECT_TRUE (near (image.getPixelAt (60, 27), zelvo::cardLine2, 4));
    // The gradient is sampled at the middle of the pixel row: row 2 of 28 has its centre at 2.5,
    // about 9 percent of the way from navy to deepNavy.
    EXPECT_TRUE (
        near (image.getPixelAt (60, 2), zelvo::navy.interpolatedWith (zelvo::deepNavy, 2.5f / 28.0f), 3));
    // The corner stays fully transparent while the middle of the same row carries the outline, so
    // the box has rounded corners.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (SliderLayout, ValueBoxIsAFullWidthStripBelowTheKnob)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> knob, box;
    };

    // The value box is 20 px high and the knob gets the rest: 118 - 20 = 98 and 30 - 20 = 10. At a
    // height of 12 the box takes everything and the knob's height stops at 0 instead of going
    // negative.
    const std::vector<Case> cases{ { 76, 118, { 0, 0, 76, 98 }, { 0, 98, 76, 20 } },
                                   { 76, 30, { 0, 0, 76, 10 }, { 0, 10, 76, 20 } },
                                   { 60, 12, { 0, 0, 60, 0 }, { 0, 0, 60, 12 } } };

    ZelvoLookAndFeel lookAndFeel;

    for (auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        // A box of 40 x 10 matches none of the expected ones, so a layout that used the slider's
        // own box size would fail.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 10);
        slider.setSize (c.width, c.height);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.knob) << c.width << "x" << c.height;
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.width << "x" << c.height;
    }
}

TEST (Fonts, LookAndFeelFontsHaveTheirSizesAndStyles)
{
    ZelvoLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::ComboBox box;
    juce::Label label;
    // Differs in both size and weight from the 12.5 Regular expected below, so returning the
    // label's own font would fail.
    label.setFont (zelvo::font (13.0f, zelvo::bold));

    const std::vector<std::tuple<const char*, juce::Font, float, const char*>> cases{
        { "text button", lookAndFeel.getTextButtonFont (button, 40), 13.0f, "Bold" },
        { "popup menu", lookAndFeel.getPopupMenuFont(), 14.0f, "Regular" },
        { "combo box", lookAndFeel.getComboBoxFont (box), 13.0f, "Bold" },
        { "label, whatever its own font", lookAndFeel.getLabelFont (label), 12.5f, "Regular" },
    };

    for (auto& [name, font, height, style] : cases)
    {
        EXPECT_FLOAT_EQ (font.getHeight(), height) << name;
        EXPECT_EQ (font.getTypefaceStyle(), juce::String (style)) << name;
    }
}

TEST (Fonts, StyleBitsChooseTheStyleByName)
{
    // Bit 0 is bold and bit 1 italic, so 3 asks for both.
    const std::vector<std::pair<int, const char*>> cases{
        { 0, "Regular" }, { 1, "Bold" }, { 2, "Italic" }, { 3, "Bold Italic" }
    };

    // Depends on the machine, so the expected family is chosen at run time and the test can pass
    // with or without the font.
    const auto installed = juce::Font::findAllTypefaceNames().contains ("Avenir Next");

    for (auto& [style, name] : cases)
    {
        const auto font = zelvo::font (12.0f, style);
        EXPECT_EQ (font.getTypefaceStyle(), juce::String (name)) << style;
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f) << style;
        EXPECT_EQ (font.getTypefaceName(),
                   installed ? juce::String ("Avenir Next") : juce::Font::getDefaultSansSerifFontName())
            << style;

        // Whatever family stands in, the text leaves ink.
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("Wellenschnitzer", image.getBounds(), juce::Justification::centred, false);
        }
        // A low bar against the 6000 pixels of the image: it shows that glyphs were drawn,
        // whatever their shape.
        EXPECT_GT (countInk (image, image.getBounds(), juce::Colours::transparentBlack, 0), 50) << style;
    }

    // The framework keeps heights at 0.1 or more.
    EXPECT_FLOAT_EQ (zelvo::font (0.0f, 0).getHeight(), 0.1f);
}

TEST (LookAndFeelColours, WidgetsTakeThePalette)
{
    ZelvoLookAndFeel lookAndFeel;

    // The literal colours are ARGB with the alpha first: 0x00 is invisible, 0x66 about 40 percent
    // and 0x14 about 8 percent opaque.
    const std::vector<std::pair<int, juce::Colour>> cases{
        { juce::Slider::textBoxTextColourId, zelvo::paleText },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000) },
        { juce::Slider::textBoxHighlightColourId, juce::Colour (0x662aa7ff) },
        { juce::Label::textColourId, zelvo::iceBlue },
        { juce::Label::textWhenEditingColourId, zelvo::white },
        { juce::TextEditor::focusedOutlineColourId, zelvo::softBlue },
        { juce::TextEditor::backgroundColourId, zelvo::inkNavy },
        { juce::CaretComponent::caretColourId, zelvo::white },
        { juce::TextButton::buttonColourId, juce::Colour (0x14ffffff) },
        { juce::TextButton::buttonOnColourId, zelvo::softBlue },
        { juce::TextButton::textColourOffId, zelvo::paleText },
        { juce::TextButton::textColourOnId, zelvo::white },
        { juce::ComboBox::outlineColourId, zelvo::cardLine2 },
        { juce::ComboBox::textColourId, zelvo::white },
        { juce::ComboBox::arrowColourId, zelvo::iceBlue },
        { juce::PopupMenu::backgroundColourId, zelvo::inkNavy },
        { juce::PopupMenu::textColourId, zelvo::paleText },
        { juce::PopupMenu::highlightedBackgroundColourId, zelvo::softBlue },
        { juce::PopupMenu::highlightedTextColourId, zelvo::white },
        { juce::PopupMenu::headerTextColourId, zelvo::iceBlue },
        { juce::TooltipWindow::backgroundColourId, zelvo::inkNavy },
        { juce::TooltipWindow::textColourId, zelvo::paleText },
        { juce::TooltipWindow::outlineColourId, zelvo::cardLine2 },
    };

    // Compared as plain ARGB numbers, so that a mismatch prints in hexadecimal together with the
    // colour id, the form in which JUCE's headers list the ids.
    for (auto& [id, colour] : cases)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), colour.getARGB()) << std::hex << id;

    // Masking with 7 is the remainder of a division by 8, so band 9 has to share the colour of
    // band 1. For bands 0 to 7 this compares a colour with itself; the second half does the work.
    for (int band = 0; band < 16; ++band)
        EXPECT_EQ (EqDisplay::bandColour (band), EqDisplay::bandColour (band & 7));

    // Fixed points for the palette order: the loop alone would also pass if all the bands had one
    // colour.
    EXPECT_EQ (EqDisplay::bandColour (0), zelvo::amber);
    EXPECT_EQ (EqDisplay::bandColour (1), zelvo::orange);
    EXPECT_EQ (EqDisplay::bandColour (5), zelvo::softBlue);
}
