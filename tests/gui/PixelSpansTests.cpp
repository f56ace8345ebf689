// The display's own pixel loops against the framework's fills they stand in for: the same pixels,
// byte for byte, under every clip, origin and scale the editor paints with.
#include "style/PixelSpans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>

namespace
{
// Both sizes are odd, so no row divides into equal groups of 2, 4 or 8 pixels: 241 is thirty
// groups of 8 and one pixel over. The clips and the path below are laid out for this size; the
// list clip's last rectangle, for instance, ends exactly at x = 241.
constexpr int width = 241;
constexpr int height = 163;

/** A backdrop of every kind of pixel a frame holds: opaque, translucent and empty, premultiplied. */
juce::Image backdrop (juce::Image::PixelFormat format, unsigned seed)
{
    // The image is created without being cleared, so the loop below has to write every pixel. The
    // software image type keeps the pixels in ordinary memory, where they can be compared byte by
    // byte.
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The picture is tiled in blocks of 7 by 5 pixels that cycle through four kinds: 0 is
            // empty, 1 has a random alpha, 2 and 3 are opaque. Pixel (15, 6) gives 2 + 1 = 3 and
            // is opaque. Runs of one kind thus start and end at many different places along a row.
            const auto kind = (x / 7 + y / 5) % 4;
            const auto alpha = kind == 0 ? 0 : (kind == 1 ? byte (rng) : 255);
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) byte (rng), (juce::uint8) byte (rng),
                                            (juce::uint8) byte (rng), (juce::uint8) alpha));
        }

    return image;
}

/** Pixels whose stored bytes differ (premultiplied, as the renderer leaves them). */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // The size and the pixel stride are taken from the first image alone, so both must have the
    // same dimensions and format. A pixel counts once however many of its bytes differ.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    auto count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count +=
                std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride)
                != 0;

    return count;
}

juce::Path jaggedArea()
{
    // A spectrum: a bottom edge, then a point per column with steep, shallow and flat stretches.
    juce::Path p;
    p.startNewSubPath (1.0f, 150.0f);
    // With a fixed seed each call returns the same path, so both tests that use it and every run
    // work on the same shape.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> step (-9.0f, 9.0f);
    auto y = 60.0f;

    for (int i = 0; i < 236; ++i)
    {
        // For the first 10 of every 40 columns the height stays as it was (i = 40 to 49 repeat the
        // height of i = 39); in the others it moves by up to 9 either way. The limits keep every
        // point between y = 2 and the bottom edge at 150.
        y = juce::jlimit (2.0f, 150.0f, y + (i % 40 < 10 ? 0.0f : step (rng)));
        p.lineTo (1.0f + (float) i, y);
    }

    p.lineTo (237.0f, 150.0f);
    p.closeSubPath();
    return p;
}

/** How a frame's context may stand when the display paints into it. */
struct Setting
{
    // More than a label: finish() looks for "transparencyLayer", both tests look for
    // "nothingLeftToClip", and the image test treats names that begin with "scaled" as scaled
    // contexts. Renaming a setting can change what is tested.
    std::string name;
    // Runs on both contexts, the framework's and ours. Whatever should limit our drawing alone
    // belongs in keptOnly instead.
    std::function<void (juce::Graphics&)> apply;

    // Several rectangles that our drawing is clipped to, as a window repainting a few areas clips
    // it: inside them it must be the framework's drawing without that clip, outside them nothing.
    juce::RectangleList<int> keptOnly = {};
};

/** Columns of different heights, some touching, as a window repaints moving spectra. */
juce::RectangleList<int> columns (int count, int columnWidth, int step, int columnHeight)
{
    juce::RectangleList<int> list;

    // Every fifth column, from i = 3, is left out and every third is 5 px narrower, so some
    // neighbours touch and others leave a gap. With (12, 19, 19, 40), i = 0 and 1 meet at x = 19,
    // while i = 2 covers x 38 to 52 and y 14 to 100; i = 3 and 8 are missing, which leaves ten
    // rectangles.
    for (int i = 0; i < count; ++i)
        if (i % 5 != 3)
            list.add ({ step * i, 7 * (i % 4), i % 3 == 2 ? columnWidth - 5 : columnWidth,
                        columnHeight + 23 * (i % 3) });

    return list;
}

std::vector<Setting> settings()
{
    // Built once and captured by value below, because the setting's function is called long after
    // this function has returned.
    const auto rounded = []
    {
        juce::Path card;
        card.addRoundedRectangle (juce::Rectangle<float> (3.3f, 2.7f, 220.0f, 150.0f), 12.0f);
        return card;
    }();

    return {
        { "plain", [] (juce::Graphics&) {} },
        { "origin",
          [] (juce::Graphics& g) {
              g.setOrigin ({ 9, -4 });
          } },
        { "fractionalOffset",
          [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.4f, 0.7f)); } },
        { "scaledTwice", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); } },
        { "scaledOneAndAQuarter", [] (juce::Graphics& g)
          { g.addTransform (juce::AffineTransform::scale (1.25f).translated (0.5f, 0.25f)); } },
        { "rectangleClip", [] (juce::Graphics& g) { g.reduceClipRegion (20, 10, 150, 90); } },
        { "rectangleListClip", [] (juce::Graphics&) {},
          []
          {
              // Three separate rectangles with gaps at x 90 to 120 and 180 to 200, so a row can be
              // cut into several pieces. The setting's own function does nothing, since the
              // framework's drawing is made without this clip and trimmed afterwards.
              juce::RectangleList<int> list;
              list.add ({ 0, 30, 90, 100 });
              list.add ({ 120, 0, 60, 140 });
              list.add ({ 200, 50, 41, 20 });
              return list;
          }() },
        { "columnsClip", [] (juce::Graphics&) {}, columns (12, 19, 19, 40) },
        { "scaledInColumnsClip",
          [] (juce::Graphics& g)
          { g.addTransform (juce::AffineTransform::scale (1.5f).translated (0.3f, 0.0f)); },
          columns (14, 17, 17, 100) },
        { "roundedClip", [rounded] (juce::Graphics& g) { g.reduceClipRegion (rounded); } },
        { "nothingLeftToClip", [] (juce::Graphics& g) { g.reduceClipRegion (500, 500, 10, 10); } },
        { "transparencyLayer", [] (juce::Graphics& g) { g.beginTransparencyLayer (0.6f); } },
    };
}

/** The loops with or without the processor's wider vectors (where it has them), named in any failure
    meanwhile; allowed again after. */
struct RowWidth
{
    explicit RowWidth (bool wide)
        : trace (__FILE__, __LINE__, wide ? "wide rows" : "plain rows")
    {
        // The switch takes no context, so it holds for every later drawing call until it is set
        // again. That is why the destructor turns it back on, even when a test leaves the scope
        // early.
        pixel_spans::allowWideRows (wide);
    }

    ~RowWidth() { pixel_spans::allowWideRows (true); }

    ::testing::ScopedTrace trace;
};

/** A drawing's three images: the framework's, ours, and the backdrop both start from. */
struct Canvases
{
    // Images share their pixels when copied plainly, so ours and before need createCopy();
    // otherwise drawing into one would change all three.
    explicit Canvases (unsigned seed)
        : theirs (backdrop (juce::Image::ARGB, seed))
        , ours (theirs.createCopy())
        , before (theirs.createCopy())
    {
    }

    // The order of declaration matters: theirs is initialised first, and the other two are copied
    // from it.
    juce::Image theirs, ours, before;
};

// GoogleTest finds this by the argument's type and prints the name in failures instead of the
// object's raw bytes.
void PrintTo (const Setting& setting, std::ostream* out) { *out << setting.name; }

// GoogleTest takes these as the last part of each test's name, so every setting's name must be
// unique and hold only letters, digits and underscores.
std::string settingName (const ::testing::TestParamInfo<Setting>& setting) { return setting.param.name; }

void finish (juce::Graphics& g, const Setting& s)
{
    // A layer reaches the image only when it is ended, so this must run after the drawing and
    // before the pixels are compared. It balances the layer that the setting began.
    if (s.name == "transparencyLayer")
        g.endTransparencyLayer();
}

/** The setting for our drawing: its rectangles first (in device pixels), as a window's clip is. */
void applyForOurs (juce::Graphics& g, const Setting& s)
{
    // A clip is read in the coordinates in force when it is set. After the setting's transform the
    // columns of "scaledInColumnsClip" would be scaled by 1.5 as well and no longer match the
    // device pixels that keepOnlyWhereOursDraws() tests.
    if (!s.keptOnly.isEmpty())
        g.reduceClipRegion (s.keptOnly);

    s.apply (g);
}

/** The framework's drawing as ours must be: only inside the setting's rectangles, if it has any. */
void keepOnlyWhereOursDraws (juce::Image& theirs, const juce::Image& before, const Setting& s)
{
    // An empty list means no restriction. Without this return no point would lie inside the list,
    // and the whole drawing would be replaced by the backdrop.
    if (s.keptOnly.isEmpty())
        return;

    // Only pixels outside the rectangles are written; those inside keep the framework's drawing.
    // Both images come from the same Canvases, so size and stride agree.
    const juce::Image::BitmapData to (theirs, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData from (before, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x)
            if (!s.keptOnly.containsPoint ({ x, y }))
                std::memcpy (to.getPixelPointer (x, y), from.getPixelPointer (x, y), (size_t) to.pixelStride);
}

class PathFill : public ::testing::TestWithParam<Setting>
{
};

// For each setting, every fill is drawn twice, with wide rows allowed and then not: 8 fills make
// 16 comparisons. Each starts from a fresh backdrop, draws once through the framework and once
// through pixel_spans, trims the framework's result to our clip and then demands equal bytes.
TEST_P (PathFill, IsTheFrameworksPixelForPixel)
{
    const auto path = jaggedArea();

    struct Fill
    {
        const char* what;
        std::function<void (juce::Graphics&)> theirs;
        // Returns whether pixel_spans did the drawing itself; false leaves it to the framework.
        std::function<bool (juce::Graphics&)> ours;
        int atLeast; // pixels it must change
    };

    const auto gradientFill = [&path] (juce::ColourGradient gradient, int atLeast) -> Fill
    {
        // The inner functions capture by value, so each holds its own copy of the path and the
        // gradient, although the outer one only refers to the path.
        return { "gradient",
                 [=] (juce::Graphics& g)
                 {
                     g.setGradientFill (gradient);
                     g.fillPath (path);
                 },
                 [=] (juce::Graphics& g)
                 { return pixel_spans::fillWithVerticalGradient (g, path, gradient); },
                 atLeast };
    };
    const auto colourFill = [&path] (const char* what, juce::Colour colour, float opacity) -> Fill
    {
        const auto set = [=] (juce::Graphics& g)
        {
            // The colour has to come first: setting one replaces the context's whole fill, and
            // with it any opacity set earlier.
            g.setColour (colour);
            g.setOpacity (opacity);
        };
        return { what,
                 [=] (juce::Graphics& g)
                 {
                     set (g);
                     g.fillPath (path);
                 },
                 [=] (juce::Graphics& g)
                 {
                     set (g);
                     return pixel_spans::fillWithColour (g, path);
                 },
                 2000 };
    };
    const auto colourStroke = [&path] (const char* what, juce::Colour colour,
                                       juce::PathStrokeType type) -> Fill
    {
        // Unlike the gradient, which is passed as an argument, the colour is read from the
        // context, so it must be set before either stroke. An outline covers far less than an
        // area, hence the lower minimum of 300 pixels.
        return { what,
                 [=] (juce::Graphics& g)
                 {
                     g.setColour (colour);
                     g.strokePath (path, type);
                 },
                 [=] (juce::Graphics& g)
                 {
                     g.setColour (colour);
                     return pixel_spans::strokeWithColour (g, path, type);
                 },
                 300 };
    };

    // The spectra's fills, the bands' areas (translucent and opaque, with the opacity a component may
    // set), the curves' mitred outlines and the summed curve's rounded glow.
    const Fill fills[] = {
        gradientFill (juce::ColourGradient (juce::Colour (0x52a0c0ffu), 0.0f, 10.0f,
                                            juce::Colour (0x05a0c0ffu), 0.0f, 150.0f, false),
                      2000),
        gradientFill (juce::ColourGradient (juce::Colour (0x30808890u), 0.0f, 40.0f,
                                            juce::Colour (0xff808890u), 0.0f, 100.0f, false),
                      2000),
        colourFill ("translucent", juce::Colour (0x38ff7a2au), 1.0f),
        colourFill ("opaque", juce::Colour (0xff3f6fffu), 1.0f),
        colourFill ("opaqueAtHalfOpacity", juce::Colour (0xff3f6fffu), 0.5f),
        colourStroke ("mitredOutline", juce::Colour (0xe6ffcf3fu),
                      juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)),
        colourStroke ("opaqueOutline", juce::Colour (0xffb0c4ffu),
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)),
        colourStroke (
            "roundedGlow", juce::Colour (0x40ffb020u),
            juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)),
    };

    for (const auto wide : { true, false })
        for (const auto& fill : fills)
        {
            SCOPED_TRACE (fill.what);
            // This has to be a named variable: a temporary would be destroyed at once and would
            // switch wide rows back on before anything was drawn.
            const RowWidth rowWidth (wide);
            Canvases canvases (1);
            auto& [theirs, ours, before] = canvases;

            {
                juce::Graphics g (theirs);
                GetParam().apply (g);
                fill.theirs (g);
                finish (g, GetParam());
            }
            {
                juce::Graphics g (ours);
                applyForOurs (g, GetParam());
                // True is expected under every setting, even when the clip leaves nothing: having
                // nothing to draw counts as done, not as declined.
                EXPECT_TRUE (fill.ours (g));
                finish (g, GetParam());
            }

            // Must come before both comparisons, since the framework drew without the setting's
            // rectangles and still has pixels outside them.
            keepOnlyWhereOursDraws (theirs, before, GetParam());

            EXPECT_EQ (differingPixels (theirs, ours), 0);

            // Two untouched images would also be equal, so the framework's result must differ from
            // the backdrop in more than the fill's minimum. Only the setting with an empty clip is
            // excused.
            if (GetParam().name != "nothingLeftToClip")
            {
                EXPECT_GT (differingPixels (theirs, before), fill.atLeast) << "the fill drew nothing";
            }
        }
}

// Makes one test for each of the 12 settings.
INSTANTIATE_TEST_SUITE_P (PixelSpans, PathFill, ::testing::ValuesIn (settings()), settingName);

class ImageOnWholePixels : public ::testing::TestWithParam<Setting>
{
};

// Follows the same plan as the path test, with 11 drawings in both row widths. The source images
// use other seeds than the canvases, so a pixel that was never copied is unlikely to pass for a
// drawn one.
TEST_P (ImageOnWholePixels, IsTheFrameworksPixelForPixel)
{
    const auto argb = backdrop (juce::Image::ARGB, 2);
    const auto rgb = backdrop (juce::Image::RGB, 3);
    // A clipped image refers to its parent's pixels, so its rows lie as far apart as those of the
    // full picture, not 90 pixels apart. Loops that worked out the row distance from the width
    // would fail here.
    const auto piece = rgb.getClippedImage ({ 30, 20, 90, 70 });
    const auto opaque = rgb.convertedToFormat (juce::Image::ARGB); // every pixel at full alpha

    // Mostly empty, as a kept layer of curves is: whole stretches of transparent pixels to pass over.
    auto sparse = argb.createCopy();
    // Clears columns 0 to 119, then rows 54 to 93 across the full width. It works on a copy, so
    // argb keeps its pixels for the other drawings.
    sparse.clear ({ 0, 0, width / 2, height });
    sparse.clear ({ 0, height / 3, width, 40 });

    struct Draw
    {
        const char* what;
        juce::Image image;
        juce::AffineTransform transform;
        float opacity;
        // The caller's promise about the image, handed on to pixel_spans. It is set only for
        // drawings made from the converted picture, whose alpha is full throughout; the RGB
        // drawings leave it false.
        bool everyPixelOpaque = false;
    };

    // As the editor draws its kept pictures: a piece's origin, then back from the picture's scale.
    const Draw draws[] = {
        { "argb", argb, juce::AffineTransform::translation (-13.0f, 21.0f), 1.0f },
        { "rgb", rgb, juce::AffineTransform::translation (40.0f, -30.0f), 1.0f },
        { "rgbPiece", piece, juce::AffineTransform::translation (60.0f, 50.0f), 1.0f },
        { "rgbOnAFraction", rgb, juce::AffineTransform::translation (7.4f, 3.6f), 1.0f },
        { "mostlyTransparentArgb", sparse, juce::AffineTransform::translation (-5.0f, 6.0f), 1.0f },
        { "argbAtHalfOpacity", argb, juce::AffineTransform::translation (3.0f, 4.0f), 0.5f },
        { "rgbAtHalfOpacity", rgb, juce::AffineTransform::translation (-3.0f, 2.0f), 0.5f },
        { "opaqueArgb", opaque, juce::AffineTransform::translation (-11.0f, 17.0f), 1.0f, true },
        { "opaqueArgbPiece", opaque.getClippedImage ({ 25, 15, 95, 75 }),
          juce::AffineTransform::translation (33.0f, -8.0f), 1.0f, true },
        { "opaqueArgbOnAFraction", opaque, juce::AffineTransform::translation (5.6f, -2.3f), 1.0f, true },
        { "opaqueArgbAtHalfOpacity", opaque, juce::AffineTransform::translation (2.0f, 9.0f), 0.5f, true },
    };

    for (const auto wide : { true, false })
        for (const auto& draw : draws)
        {
            SCOPED_TRACE (draw.what);
            const RowWidth rowWidth (wide);
            Canvases canvases (4);
            auto& [theirs, ours, before] = canvases;
            auto drawn = true;

            // Both targets go through the same steps; only the way the setting is applied and the
            // drawing call differ.
            for (auto* target : { &theirs, &ours })
            {
                juce::Graphics g (*target);

                if (target == &theirs)
                    GetParam().apply (g);
                else
                    applyForOurs (g, GetParam());

                // Needed for our call to accept the image at all: it declines medium quality, as
                // the last test in this file checks.
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.setOpacity (draw.opacity);
                // The rfind call asks whether the name begins with "scaled". Other settings use 1,
                // which leaves the transform unchanged.
                const auto inverse = GetParam().name.rfind ("scaled", 0) == 0
                                         ? g.getInternalContext().getPhysicalPixelScaleFactor()
                                         : 1.0f;
                // Under a scaled context the piece is taken back to device pixels first, as the editor does.
                const auto t = draw.transform.scaled (1.0f / inverse);

                if (target == &theirs)
                    g.drawImageTransformed (draw.image, t);
                else
                    drawn = pixel_spans::drawImageOnWholePixels (g, draw.image, t, draw.everyPixelOpaque);

                finish (g, GetParam());
            }

            keepOnlyWhereOursDraws (theirs, before, GetParam());
            EXPECT_TRUE (drawn);
            EXPECT_EQ (differingPixels (theirs, ours), 0);

            if (GetParam().name != "nothingLeftToClip")
            {
                EXPECT_GT (differingPixels (theirs, before), 500) << "the image drew nothing";
            }
        }
}

INSTANTIATE_TEST_SUITE_P (PixelSpans, ImageOnWholePixels, ::testing::ValuesIn (settings()), settingName);

// A declined call must return false and leave the image untouched, because the caller will then
// draw the same thing through the framework, and any pixels already laid down would be painted
// twice.
TEST (PixelSpans, LeavesToTheFrameworkWhatItDoesNotDrawItself)
{
    const auto path = jaggedArea();
    // Vertical because both ends share x = 0. The next gradient runs along x instead, and the
    // third has the same kind of ends but is radial.
    const juce::ColourGradient vertical (juce::Colours::white, 0.0f, 0.0f, juce::Colours::black, 0.0f, 100.0f,
                                         false);
    const juce::ColourGradient sideways (juce::Colours::white, 0.0f, 0.0f, juce::Colours::black, 100.0f, 0.0f,
                                         false);
    const juce::ColourGradient radial (juce::Colours::white, 50.0f, 50.0f, juce::Colours::black, 0.0f, 100.0f,
                                       true);
    const auto image = backdrop (juce::Image::ARGB, 5);

    // An RGB destination (the framework's own loops), a tilted or radial gradient, a scaled or
    // smoothly resampled image, and a context derived from the renderer (which may record calls).
    auto rgb = backdrop (juce::Image::RGB, 6);
    const auto rgbBefore = rgb.createCopy();
    {
        juce::Graphics g (rgb);
        EXPECT_FALSE (pixel_spans::fillWithVerticalGradient (g, path, vertical));
        EXPECT_FALSE (pixel_spans::fillWithColour (g, path));
        EXPECT_FALSE (pixel_spans::drawImageOnWholePixels (g, image, {}));
    }
    EXPECT_EQ (differingPixels (rgb, rgbBefore), 0);

    auto argb = backdrop (juce::Image::ARGB, 6);
    const auto argbBefore = argb.createCopy();
    {
        juce::Graphics g (argb);
        EXPECT_FALSE (pixel_spans::fillWithVerticalGradient (g, path, sideways));
        // The two colour calls use whatever fill the context holds, so with a gradient in place
        // they have no single colour to draw and must decline.
        g.setGradientFill (vertical);
        EXPECT_FALSE (pixel_spans::fillWithColour (g, path)) << "the context's fill is no colour";
        EXPECT_FALSE (pixel_spans::strokeWithColour (g, path, juce::PathStrokeType (1.0f)));
        EXPECT_FALSE (pixel_spans::fillWithVerticalGradient (g, path, radial));
        // The rotation stays in force for the rest of this context, so it comes last. It tilts a
        // gradient that is vertical in its own coordinates.
        g.addTransform (juce::AffineTransform::rotation (0.3f));
        EXPECT_FALSE (pixel_spans::fillWithVerticalGradient (g, path, vertical));
    }
    {
        juce::Graphics g (argb);
        // With low quality set, the scale of 1.5 is the only reason left to decline. The second
        // call turns this round: no transform, but medium quality.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        EXPECT_FALSE (pixel_spans::drawImageOnWholePixels (g, image, juce::AffineTransform::scale (1.5f)));
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        EXPECT_FALSE (pixel_spans::drawImageOnWholePixels (g, image, {}));
    }
    {
        // Adds nothing to the renderer, so only its type differs. Being convertible to the
        // software renderer is therefore not enough; the context must be exactly that class.
        struct Derived : juce::LowLevelGraphicsSoftwareRenderer
        {
            using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
        };

        // The Graphics object only refers to this context, so the context is declared first and
        // outlives it.
        Derived context (argb);
        juce::Graphics g (context);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        EXPECT_FALSE (pixel_spans::fillWithVerticalGradient (g, path, vertical));
        EXPECT_FALSE (pixel_spans::fillWithColour (g, path));
        EXPECT_FALSE (pixel_spans::strokeWithColour (g, path, juce::PathStrokeType (1.0f)));
        EXPECT_FALSE (pixel_spans::drawImageOnWholePixels (g, image, {}));
    }
    // One comparison covers all three blocks above, since they share the same image.
    EXPECT_EQ (differingPixels (argb, argbBefore), 0);
}
} // namespace
