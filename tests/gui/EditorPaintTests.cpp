/*
 * Renders the editor into an image and checks the result in two ways: by the colour of single
 * pixels, and by the texts and rectangles that a recording graphics context noted during the same
 * paint. A test sets the band it needs, calls open(), and then calls record() or paintWindow().
 * record() leaves the pixels in the fixture's image and returns the recorder. Expected background
 * colours come from formulas that rebuild the radial glow and the translucent panels. Coordinates
 * are pixels of the 1100 x 760 editor, and the last test repeats its checks at twice that size.
 */
#include "EditorTestHelpers.h"

#include "style/Palette.h"
#include "style/ZelvoFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using gui_testing::countInk;
using gui_testing::EditorFixture;
using gui_testing::glyphsOf;
using gui_testing::near;
using gui_testing::RecordingContext;

namespace
{
/** Also keeps every glyph with its origin, so that texts drawn in one colour on one baseline (which
    the recorder joins into one run) can be told apart. */
struct GlyphRecorder : RecordingContext
{
    using RecordingContext::RecordingContext;

    struct Glyph
    {
        // Holds a glyph number of the font, not a Unicode character; the type lets it be compared
        // with the elements of glyphsOf().
        juce::juce_wchar character;
        juce::Point<float> origin;
    };

    // In drawing order, which originOf() relies on. Nothing clears it, so one recorder should
    // serve one paint; record() makes a new one each time.
    std::vector<Glyph> glyphs;

    // The translation part of the transform is the glyph's origin. The call is then passed on,
    // because the base class still has to collect its runs.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back ({ (juce::juce_wchar) glyphNumber, { t.getTranslationX(), t.getTranslationY() } });
        RecordingContext::drawGlyph (glyphNumber, t);
    }

    /** Origin of the first glyph of the first place where the text's glyphs follow each other. */
    std::optional<juce::Point<float>> originOf (const juce::String& text) const
    {
        const auto wanted = glyphsOf (text);

        // The length is added on the left instead of subtracted on the right, as the sizes are
        // unsigned: with 3 glyphs drawn and 4 wanted, 3 - 4 would wrap to a huge number, while 0 +
        // 4 <= 3 simply ends the search.
        for (size_t i = 0; i + (size_t) wanted.length() <= glyphs.size(); ++i)
        {
            auto match = true;

            for (int k = 0; k < wanted.length() && match; ++k)
                match = glyphs[i + (size_t) k].character == wanted[k];

            if (match)
                return glyphs[i].origin;
        }

        return std::nullopt;
    }
};

/** The content's own painting (header, panels, captions, status line), without its children. */
struct PaintTest : ::testing::Test, EditorFixture
{
    // The pixels of the latest record() call, replaced by the next one.
    juce::Image image{ juce::Image::ARGB, 1100, 760, true };

    std::unique_ptr<GlyphRecorder> record()
    {
        // The recorder sees each layer drawn, not the copy of the kept picture.
        probe->content.setKeepsBackdrop (false);
        // A new, transparent image each time, so that a test painting twice finds nothing of the
        // first picture in the second.
        image = juce::Image (juce::Image::ARGB, 1100, 760, true);
        auto context = std::make_unique<GlyphRecorder> (image);
        juce::Graphics g (*context);
        probe->content.paint (g);
        return context;
    }

    /** The editor background at a point: a radial glow from the top centre. */
    static juce::Colour backgroundAt (float x, float y)
    {
        // Distance of the pixel's centre (hence the 0.5) from the point (550, 0), as a fraction of
        // the radius 0.8 * 760 = 608. Pixel (5, 300) is about 622 away, which gives 1.02 and so
        // plain inkNavy; pixel (550, 106) gives about 0.18.
        const auto t = std::hypot (x + 0.5f - 550.0f, y + 0.5f) / (0.8f * 760.0f);

        if (t >= 1.0f)
            return zelvo::inkNavy;
        // Two straight blends that meet in deepNavy at 0.55. The second is divided by 0.45, the
        // rest of the way to 1, so that it ends in inkNavy without a step. Pixel (16, 112) has t
        // of about 0.90 and lies roughly 77 % along the second blend.
        if (t <= 0.55f)
            return zelvo::navy.interpolatedWith (zelvo::deepNavy, t / 0.55f);

        return zelvo::deepNavy.interpolatedWith (zelvo::inkNavy, (t - 0.55f) / 0.45f);
    }

    static juce::Colour panelAt (float x, float y)
    {
        // 0x8c is 140 of 255, so about 45 % of the glow shows through; the expected colour
        // therefore has to start from the background of the same pixel.
        return backgroundAt (x, y).overlaidWith (zelvo::inkNavy.withAlpha ((juce::uint8) 0x8c));
    }
};

// The status line expected while no band is in use. fromUTF8 is needed for the umlaut and the
// dash, as a plain char literal is taken as ASCII by juce::String.
const juce::String hint =
    juce::String::fromUTF8 ("Kein Band ausgewählt – Doppelklick in die Kurve oder auf eine Nummer klicken");
} // namespace

TEST_F (PaintTest, BackgroundAndTopStrip)
{
    open();
    record();

    // Two of the points lie on the inner blend of the glow and two beyond its radius, where the
    // colour no longer changes.
    for (auto [x, y] :
         { std::pair{ 550, 106 }, std::pair{ 5, 300 }, std::pair{ 1095, 740 }, std::pair{ 300, 20 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), backgroundAt ((float) x, (float) y), 3))
            << x << "," << y << " " << image.getPixelAt (x, y).toDisplayString (false);

    // Amber at the left, orange in the middle, blue at the right; 3 px high.
    EXPECT_TRUE (near (image.getPixelAt (0, 1), zelvo::amber, 3));
    EXPECT_TRUE (near (image.getPixelAt (550, 1), zelvo::orange, 3));
    EXPECT_TRUE (near (image.getPixelAt (1099, 1), zelvo::softBlue, 3));
    EXPECT_TRUE (near (image.getPixelAt (550, 2), zelvo::orange, 3));
    EXPECT_TRUE (near (image.getPixelAt (550, 3), backgroundAt (550.0f, 3.0f), 3));
}

TEST_F (PaintTest, BadgeInkStaysInItsSquare)
{
    open();
    ASSERT_NE (probe->content.badge, nullptr);
    record();
    // record() replaces the image below, so the picture with the badge has to be kept apart.
    const auto withBadge = image.createCopy();

    // With the badge gone and all else equal, whatever differs between the two pictures is the
    // badge's ink.
    probe->content.badge.reset();
    record();

    auto differing = juce::Rectangle<int>();
    auto count = 0;

    // The searched area is much wider than the badge's square, so that ink spilling to the right
    // or below would be counted as well.
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 400; ++x)
            if (!near (withBadge.getPixelAt (x, y), image.getPixelAt (x, y), 2))
            {
                ++count;
                // Grows into the bounding box of the differing pixels; the first one found
                // replaces the empty start value.
                differing = differing.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                : differing.getUnion ({ x, y, 1, 1 });
            }

    // The badge fills most of its 88 x 88 square, and nothing outside it.
    EXPECT_GT (count, 88 * 88 / 2);
    EXPECT_TRUE (juce::Rectangle<int> (18, 12, 88, 88).contains (differing)) << differing.toString();
    EXPECT_GT (differing.getWidth(), 80);
    EXPECT_GT (differing.getHeight(), 80);
}

TEST_F (PaintTest, WordmarkTitleAndSubtitle)
{
    open();
    const auto recorded = record();

    const auto* zelvo = recorded->find ("Zelvo");
    const auto* zire = recorded->find ("Zire");
    ASSERT_NE (zelvo, nullptr);
    ASSERT_NE (zire, nullptr);
    EXPECT_EQ (zelvo->colour, zelvo::white);
    EXPECT_EQ (zire->colour, zelvo::softBlue);
    EXPECT_NEAR (zelvo->origin.x, 122.0f, 3.0f);
    EXPECT_GT (zire->origin.x, zelvo->origin.x + zelvo->width);
    EXPECT_NEAR (zelvo->font.getHeight(), 38.0f, 0.01f);
    EXPECT_TRUE (zelvo->font.isBold());
    EXPECT_GT (countInk (image, { 122, 12, 260, 48 }, backgroundAt (250.0f, 30.0f), 40), 200);

    // The title: centred in its block between two hairlines 8 px off the text.
    const auto font = zelvo::font (13.5f, zelvo::bold).withExtraKerningFactor (0.3f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "VAZIZIRIVEZ WELLENSCHNITZER", 0.0f, 0.0f);
    // A count of -1 means all glyphs up to the end. Measuring with the same font and kerning keeps
    // the expected positions right whichever face is installed.
    const auto tw = glyphs.getBoundingBox (0, -1, true).getWidth();
    // The block is the text plus 32 px on each side, but at least 208 px wide. A text of 100 px
    // gives a block of 208 and tx = 122 + 54 = 176; one of 300 px gives 364 and tx = 154.
    const auto block = juce::jmax (tw + 64.0f, 208.0f);
    const auto tx = 122.0f + (block - tw) * 0.5f;

    const auto* title = recorded->find (glyphsOf ("VAZIZIRIVEZ WELLENSCHNITZER"));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->colour, zelvo::iceBlue);
    EXPECT_FLOAT_EQ (title->origin.y, 73.0f);
    // The text starts on a whole pixel, whereas the hairlines below are placed from the unrounded
    // tx.
    EXPECT_NEAR (title->origin.x, (float) juce::roundToInt (tx), 0.5f);

    std::vector<juce::Rectangle<float>> hairlines;

    // Colour alone picks out the hairlines, so the count of two also demands that the content
    // fills no other rectangle in titleLine.
    for (auto& r : recorded->rects)
        if (r.colour == zelvo::titleLine)
            hairlines.push_back (r.area);

    ASSERT_EQ (hairlines.size(), 2u);
    // 130 is the block's left edge plus the 8 px gap: with tx = 154 the line runs from 122 to 146.
    EXPECT_EQ (hairlines[0], juce::Rectangle<float> (122.0f, 68.0f, juce::jmax (6.0f, tx - 130.0f), 1.0f));
    EXPECT_NEAR (hairlines[1].getX(), tx + tw + 8.0f, 1e-3f);
    EXPECT_NEAR (hairlines[1].getRight(), 122.0f + block, 1e-3f);
    EXPECT_GE (hairlines[0].getWidth(), 6.0f);
    EXPECT_GE (hairlines[1].getWidth(), 6.0f);

    // Once the text decides the block's width, each side has 32 px, less the gap of 8. A shorter
    // text leaves longer lines, 46 px for a text of 100 px.
    if (tw + 64.0f > 208.0f)
    {
        EXPECT_NEAR (hairlines[0].getWidth(), 24.0f, 1e-3f);
        EXPECT_NEAR (hairlines[1].getWidth(), 24.0f, 1e-3f);
    }

    const auto subtitle =
        glyphsOf (juce::String::fromUTF8 ("Vazizirivez Equalizer – acht Bänder, statisch oder dynamisch"));
    const auto* sub = recorded->find (subtitle);
    ASSERT_NE (sub, nullptr);
    EXPECT_EQ (sub->colour, zelvo::mutedText);
    EXPECT_TRUE (sub->font.isItalic());
    EXPECT_NEAR (sub->origin.x, 122.0f, 2.0f);
}

TEST_F (PaintTest, PanelsCaptionsAndSeparator)
{
    open();
    const auto recorded = record();

    // Filled with translucent ink, outlined in cardLine, corners left open.
    for (auto [x, y] : { std::pair{ 150, 650 }, std::pair{ 700, 600 }, std::pair{ 1020, 540 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), panelAt ((float) x, (float) y), 3)) << x << "," << y;

    for (auto [x, y] : { std::pair{ 16, 630 }, std::pair{ 959, 630 }, std::pair{ 1026, 745 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), zelvo::cardLine, 12))
            << x << "," << y << " " << image.getPixelAt (x, y).toDisplayString (false);

    EXPECT_TRUE (near (image.getPixelAt (17, 515), backgroundAt (17.0f, 515.0f), 3)); // rounded corner

    const std::vector<std::pair<const char*, float>> captions{
        { "BAND", 30.0f }, { "FILTER", 334.0f }, { "DYNAMIK", 606.0f }, { "AUSGANG", 982.0f }
    };

    const auto* run = recorded->find ("BANDFILTERDYNAMIKAUSGANG");
    ASSERT_NE (run, nullptr);
    EXPECT_EQ (run->colour, zelvo::iceBlue);
    EXPECT_TRUE (run->font.isBold());
    EXPECT_NEAR (run->font.getHeight(), 11.5f, 0.01f);
    EXPECT_GT (run->origin.y, 522.0f);
    EXPECT_LT (run->origin.y, 538.0f);

    // The four captions form one recorded run, which can vouch for colour and font but not for the
    // place of each word. The single glyph origins fill that gap, and the shared baseline shows
    // that the match is the caption and not the same letters elsewhere.
    for (auto& [text, x] : captions)
    {
        const auto origin = recorded->originOf (text);
        ASSERT_TRUE (origin.has_value()) << text;
        EXPECT_NEAR (origin->x, x, 1.5f) << text;
        EXPECT_FLOAT_EQ (origin->y, run->origin.y) << text;
    }

    // The recorded rectangle proves the exact geometry; the pixel read afterwards proves that
    // nothing painted later covers the line.
    auto separator = std::find_if (
        recorded->rects.begin(), recorded->rects.end(),
        [] (auto& r) { return r.area == juce::Rectangle<float> (594.0f, 528.0f, 1.0f, 204.0f); });
    ASSERT_NE (separator, recorded->rects.end());
    EXPECT_EQ (separator->colour, zelvo::cardLine);
    EXPECT_TRUE (near (image.getPixelAt (594, 600), zelvo::cardLine, 2));
}

struct AccentCase
{
    const char* name;
    // Counted from 0, while names and texts count from 1: "band3" has the index 2.
    int band; // -1: none in use
    juce::Colour accent;
};

class AccentAndStatus : public PaintTest, public ::testing::WithParamInterface<AccentCase>
{
};

TEST_P (AccentAndStatus, FollowTheSelectedBand)
{
    const auto c = GetParam();

    // Set before open(), because the editor chooses its band while opening and the test makes no
    // selection of its own.
    if (c.band >= 0)
        setBand (c.band, "used", 1.0f);

    open();
    const auto recorded = record();

    // The bar runs from x = 30 to 298 at y = 515 .. 517.5.
    for (auto x : { 40, 150, 290 })
        EXPECT_TRUE (near (image.getPixelAt (x, 516), c.accent, 2))
            << c.name << " " << image.getPixelAt (x, 516).toDisplayString (false);

    EXPECT_TRUE (near (image.getPixelAt (25, 516), panelAt (25.0f, 516.0f), 12)) << c.name;
    // Row 517 is only half covered by a bar ending at 517.5, so the checks use the full row 516
    // and the free row 518.
    EXPECT_TRUE (near (image.getPixelAt (150, 518), panelAt (150.0f, 518.0f), 3)) << c.name;

    const auto expectedText =
        c.band >= 0 ? "Band " + juce::String (c.band + 1)
                          + juce::String::fromUTF8 (
                              " · Ziehen im Bild: Frequenz/Gain · Mausrad: Q · Alt ziehen: Dynamik")
                    : hint;

    const gui_testing::TextRun* status = nullptr;

    // The status line is found by its baseline, not by its text, as the text is what is being
    // checked. If several runs lie there, the last one counts.
    for (auto& run : recorded->texts)
        if (run.origin.y > 720.0f && run.origin.y < 742.0f)
            status = &run;

    ASSERT_NE (status, nullptr) << c.name;
    // The option key's sign may be missing from the fallback face; the rest is drawn as given.
    EXPECT_TRUE (
        glyphsOf (expectedText)
            .startsWith (status->text.upToFirstOccurrenceOf (juce::String::fromUTF8 ("⌥"), false, false)))
        << c.name << ": " << status->text;
    // The comparison above accepts any beginning of the expected text, even a very short one, so a
    // minimum length is required too.
    EXPECT_GT (status->text.length(), 30) << c.name;
    EXPECT_EQ (status->colour, c.band >= 0 ? zelvo::paleText : zelvo::mutedText) << c.name;
    EXPECT_EQ (status->font.isItalic(), c.band < 0) << c.name;
    EXPECT_NEAR (status->centreX(), 640.0f, 8.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Editor, AccentAndStatus,
                          ::testing::Values (AccentCase{ "none", -1, zelvo::cardLine },
                                             AccentCase{ "band3", 2, juce::Colour (0xffff6b8a) },
                                             AccentCase{ "band8", 7, juce::Colour (0xff9be36b) }),
                          gui_testing::caseName<AccentCase>);

TEST_F (PaintTest, WholeWindowPaintsControlsOverThePanels)
{
    setBand (0, "used", 1.0f);
    open();
    const auto window = paintWindow();

    // The lit band button in band colour 1, the display's own background over the content's.
    // The framework's button takes 0.9 of the colour's saturation.
    const auto lit = EqDisplay::bandColour (0).withMultipliedSaturation (0.9f);
    EXPECT_TRUE (near (window.getPixelAt (34, 556), lit, 4))
        << window.getPixelAt (34, 556).toDisplayString (false);
    EXPECT_TRUE (near (window.getPixelAt (500, 114), zelvo::plotTop, 6))
        << window.getPixelAt (500, 114).toDisplayString (false);

    // Outside the display's rounded corner the editor's glow shows; inside it the display's own fill.
    EXPECT_TRUE (near (window.getPixelAt (16, 112), backgroundAt (16.0f, 112.0f), 3))
        << window.getPixelAt (16, 112).toDisplayString (false);
    EXPECT_TRUE (near (window.getPixelAt (1083, 503), backgroundAt (1083.0f, 503.0f), 3));
    // The counterpart to the corner checks: were the display not filled, the glow would show here
    // as well.
    EXPECT_FALSE (near (window.getPixelAt (560, 300), backgroundAt (560.0f, 300.0f), 3));

    // At twice the size the same picture, twice as large.
    editor->setSize (2200, 1520);
    // The first picture has the old size, so the window is painted again. Probe points scale with
    // it: (34, 556) becomes (68, 1112).
    const auto large = paintWindow();
    EXPECT_TRUE (near (large.getPixelAt (68, 1112), lit, 4));
    EXPECT_TRUE (near (large.getPixelAt (1000, 230), zelvo::plotTop, 6));
}
