// The content keeps its layers and the display's backdrop as a picture and copies it into every frame.
// Each case here changes one thing the picture is drawn from after a frame has been painted with it,
// then paints the next frame and compares it pixel for pixel with the same frame painted afresh,
// layer by layer: a change the kept picture misses shows up as a difference.

#include "EditorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

using gui_testing::EditorFixture;
using gui_testing::mouseEventOn;
using gui_testing::RepaintSpy;

namespace
{
/** Pixels (premultiplied bytes) in which two pictures of one size differ. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return -1;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    auto count = 0;

    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride)
                != 0)
                ++count;

    return count;
}

/** A window width at a screen's density (the context's scale) and a host's scale (the editor's). */
struct ScaleCase
{
    int width;
    float contextScale;
    float editorScale;

    juce::String describe() const
    {
        return juce::String (width) + " at " + juce::String (contextScale) + " x "
               + juce::String (editorScale);
    }
};

struct BackdropTest : ::testing::Test, EditorFixture
{
    /** Eight bands of several kinds, one acting dynamically, band 3 selected, and a running analyser. */
    void openBusyEditor()
    {
        const int kinds[numBands] = { eq::lowCut, eq::lowShelf,  eq::bell,     eq::bell,
                                      eq::notch,  eq::highShelf, eq::bandpass, eq::highCut };
        const float freqs[numBands] = { 30.0f, 120.0f, 400.0f, 1200.0f, 3000.0f, 6000.0f, 9000.0f, 18000.0f };

        for (int b = 0; b < numBands; ++b)
        {
            setBand (b, "used", 1.0f);
            setBand (b, "type", (float) kinds[b]);
            setBand (b, "freq", freqs[b]);
            setBand (b, "gain", b % 2 == 0 ? -4.0f : 3.0f);
        }

        setBand (2, "range", -6.0f);
        processor->bandDynamicDb[2].store (-3.5f);
        set ("analyzer", (float) AnalyzerMode::both);

        open();
        probe->display.setSelectedBand (2);
        feedAnalyser (12);
        probe->poll();
    }

    /** Ticks of the display with tones in both analyser FIFOs. */
    void feedAnalyser (int ticks)
    {
        std::vector<float> block (1600);

        for (int t = 0; t < ticks; ++t)
        {
            for (auto& s : block)
            {
                const auto n = (double) phase++;
                s = 0.3f * (float) std::sin (0.02 * n) + 0.1f * (float) std::sin (0.31 * n);
            }

            processor->preFifo.push (block.data(), nullptr, (int) block.size());
            processor->postFifo.push (block.data(), nullptr, (int) block.size());
            probe->display.timerCallback();
        }
    }

    /** The frame as the editor paints it, with the picture it keeps. */
    juce::Image paintKept() { return paintWindow(); }

    /** Sizes and scales the editor for a case; returns the device pixels per point. */
    float showAt (const ScaleCase& c)
    {
        editor->setSize (c.width,
                         c.width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth);
        editor->setScaleFactor (c.editorScale);
        return c.contextScale * c.editorScale;
    }

    /** The frame of an editor the host scales by editorScale (its transform), painted into a context
        scaled by contextScale (a high-density screen's). */
    juce::Image paintScaledWindow (float contextScale, float editorScale) const
    {
        const auto total = contextScale * editorScale;
        juce::Image image (juce::Image::ARGB, juce::roundToInt (total * (float) editor->getWidth()),
                           juce::roundToInt (total * (float) editor->getHeight()), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (contextScale));
        g.addTransform (editor->getTransform());
        editor->paintEntireComponent (g, true);
        return image;
    }

    /** The same frame painted layer by layer; the content keeps its picture again afterwards. */
    juce::Image paintAfresh()
    {
        probe->content.setKeepsBackdrop (false);
        const auto image = paintWindow();
        probe->content.setKeepsBackdrop (true);
        return image;
    }

    /** Paints a kept frame and checks it against a fresh one; the kept picture is then the one
        painted for this frame. */
    void expectSameAsAfresh (const char* what)
    {
        const auto kept = paintKept();
        EXPECT_FALSE (probe->content.getKeptBackdrop().empty()) << what << ": no picture kept";
        const auto afresh = paintAfresh();
        EXPECT_EQ (countDifferentPixels (kept, afresh), 0) << what;

        // Kept afresh for the next change.
        paintKept();
    }

    void hoverBand (int band)
    {
        auto& display = probe->display;
        display.mouseMove (mouseEventOn (display, display.nodePosition (band)));
    }

    long phase = 0;
};

TEST_F (BackdropTest, KeptFrameEqualsAFreshOneAtEverySize)
{
    openBusyEditor();

    for (auto width : { 825, 1100, 1375, 2200, 1117, 960 })
    {
        editor->setSize (width,
                         width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth);
        SCOPED_TRACE (width);
        expectSameAsAfresh ("first frame");

        // A second frame from the same picture, with the spectra moved on.
        feedAnalyser (2);
        expectSameAsAfresh ("next frame");
    }
}

TEST_F (BackdropTest, KeptFrameEqualsAFreshOneOverAnUnclearedWindow)
{
    openBusyEditor();
    editor->setSize (1375, 950);

    // Whatever was in the window before: the kept picture covers it exactly as the layers do.
    const auto paintOver = [this] (bool keep)
    {
        probe->content.setKeepsBackdrop (keep);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), false);
        image.clear (image.getBounds(), juce::Colour (0x80ff00ff));
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    };

    paintOver (true);
    const auto kept = paintOver (true);
    EXPECT_FALSE (probe->content.getKeptBackdrop().empty());
    EXPECT_EQ (countDifferentPixels (kept, paintOver (false)), 0);
}

struct ChangeCase
{
    const char* name;
    std::function<void (BackdropTest&)> change;
};

class KeptPictureFollows : public BackdropTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P (KeptPictureFollows, EveryChangeOfWhatItIsDrawnFrom)
{
    const auto& c = GetParam();

    // At the design size and at a scale whose pixels do not fall on the canvas's.
    for (auto width : { 1100, 1375 })
    {
        close();
        openBusyEditor();
        editor->setSize (width,
                         width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth);
        SCOPED_TRACE (width);
        expectSameAsAfresh ("before");

        c.change (*this);
        expectSameAsAfresh (c.name);
    }
}

const std::vector<ChangeCase> changes{
    { "smaller", [] (BackdropTest& t) { t.editor->setSize (825, 570); } },
    { "larger", [] (BackdropTest& t) { t.editor->setSize (2200, 1520); } },
    { "oddSize", [] (BackdropTest& t) { t.editor->setSize (1117, 772); } },
    { "otherBand",
      [] (BackdropTest& t)
      {
          t.probe->display.setSelectedBand (5);
          t.probe->poll();
      } },
    { "noBand",
      [] (BackdropTest& t)
      {
          t.probe->display.setSelectedBand (-1);
          t.probe->poll();
      } },
    { "bandSwitchedOff",
      [] (BackdropTest& t)
      {
          t.setBand (2, "on", 0.0f);
          t.probe->poll();
      } },
    { "bandDeleted",
      [] (BackdropTest& t)
      {
          t.setBand (2, "used", 0.0f);
          t.probe->poll();
      } },
    { "bandKind",
      [] (BackdropTest& t)
      {
          t.setBand (2, "type", (float) eq::lowCut);
          t.probe->poll();
      } },
    { "scale", [] (BackdropTest& t) { t.set ("scale", 3.0f); } },
    { "analyserOff", [] (BackdropTest& t) { t.set ("analyzer", 0.0f); } },
    { "hover", [] (BackdropTest& t) { t.hoverBand (4); } },
    { "dynamicActs", [] (BackdropTest& t) { t.processor->bandDynamicDb[2].store (-5.5f); } },
    { "statusText", [] (BackdropTest& t) { t.probe->content.bandLine = "Band 9"; } },
    { "accentColour", [] (BackdropTest& t) { t.probe->content.accentColour = juce::Colours::red; } },
    { "lookAndFeel", [] (BackdropTest& t) { t.editor->sendLookAndFeelChange(); } },
    { "displayHidden", [] (BackdropTest& t) { t.probe->display.setVisible (false); } },
    { "displayMoved", [] (BackdropTest& t) { t.probe->display.setTopLeftPosition (24, 120); } },
    { "knobValue", [] (BackdropTest& t) { t.setBand (2, "gain", 5.5f); } },
    { "knobsFaded",
      [] (BackdropTest& t)
      {
          t.setBand (2, "type", (float) eq::notch);
          t.probe->poll();
      } },
    { "buttonHover", [] (BackdropTest& t) { t.probe->bandButtons[4].setState (juce::Button::buttonOver); } },
    { "buttonDown", [] (BackdropTest& t) { t.probe->deleteButton.setState (juce::Button::buttonDown); } },
    { "outputKnob", [] (BackdropTest& t) { t.set ("output", -7.0f); } },
    { "childAlpha", [] (BackdropTest& t) { t.probe->knobs[5].slider.setAlpha (0.5f); } },
    { "childMoved", [] (BackdropTest& t) { t.probe->bypassButton.setTopLeftPosition (34, 590); } },
    { "childHidden", [] (BackdropTest& t) { t.probe->deleteButton.setVisible (false); } },
    { "childShown", [] (BackdropTest& t) { t.probe->outputKnob.label.setVisible (true); } },
    { "childOverTheDisplay", [] (BackdropTest& t) { t.probe->typeBox.setTopLeftPosition (300, 300); } },
    { "opaqueChild", [] (BackdropTest& t) { t.probe->placeLabel.setOpaque (true); } },
    { "childInFront", [] (BackdropTest& t) { t.probe->knobs[0].label.toBack(); } },
    { "meterLevel",
      [] (BackdropTest& t)
      {
          t.processor->outputLevel.store (0.8f);
          t.probe->meter.timerCallback();
      } },
    { "listening",
      [] (BackdropTest& t)
      {
          t.probe->listenButton.onClick();
          t.probe->poll();
      } },
    { "listeningToAnotherBand",
      [] (BackdropTest& t)
      {
          t.probe->display.listenTo (5);
          t.probe->poll();
      } },
    { "keyExternal",
      [] (BackdropTest& t)
      {
          t.setBand (2, "key", 1.0f);
          t.probe->poll();
      } },
    { "valueBoxTypedInto",
      [] (BackdropTest& t)
      {
          for (auto* child : t.probe->knobs[1].slider.getChildren())
              if (auto* box = dynamic_cast<juce::Label*> (child))
                  box->showEditor();
      } },
};

INSTANTIATE_TEST_SUITE_P (Editor, KeptPictureFollows, ::testing::ValuesIn (changes),
                          gui_testing::caseName<ChangeCase>);

/** Paints a child as the framework does, in place of the editor's own stand-in. */
struct PaintsAsUsual : juce::CachedComponentImage
{
    explicit PaintsAsUsual (juce::Component& c)
        : owner (c)
    {
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    juce::Component& owner;
};

TEST_F (BackdropTest, AChildWhosePaintingIsTakenOverIsPaintedByTheFramework)
{
    openBusyEditor();
    editor->setSize (1375, 950);
    expectSameAsAfresh ("before");

    // As a test's repaint counter does: the child is no longer the editor's to keep.
    auto& knob = probe->knobs[1].slider;
    knob.setCachedComponentImage (new PaintsAsUsual (knob));
    expectSameAsAfresh ("taken over");

    knob.setCachedComponentImage (nullptr);
    expectSameAsAfresh ("given back");
}

TEST_F (BackdropTest, ControlsAreKeptInThePicture)
{
    openBusyEditor();
    const auto window = paintKept();

    juce::Image picture (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (picture);

        for (auto& piece : probe->content.getKeptBackdrop())
            g.drawImageAt (piece.image, piece.origin.x, piece.origin.y);
    }

    // Where a knob and a band button are, the kept picture already is the frame; where the display's
    // curves and the meter are, the frame has more.
    const auto same = [&] (juce::Rectangle<int> area)
    {
        return countDifferentPixels (window.getClippedImage (area).createCopy(),
                                     picture.getClippedImage (area).createCopy());
    };

    EXPECT_EQ (same (probe->knobs[0].slider.getBounds()), 0);
    EXPECT_EQ (same (probe->bandButtons[2].getBounds()), 0);
    EXPECT_GT (same (probe->display.getBounds()), 1000);
    EXPECT_GT (same (probe->meter.getBounds()), 100);
}

TEST_F (BackdropTest, AScaledContextKeepsAPictureOfItsOwnPixels)
{
    openBusyEditor();

    // A screen of twice or one and a half times the density, or a host that scales the editor: the
    // context has more pixels than the window has points, and the picture is kept at those pixels.
    for (auto c :
         { ScaleCase{ 1100, 2.0f, 1.0f }, ScaleCase{ 1100, 1.5f, 1.0f }, ScaleCase{ 825, 2.0f, 1.0f },
           ScaleCase{ 1100, 1.0f, 2.0f }, ScaleCase{ 1100, 1.0f, 1.25f } })
    {
        SCOPED_TRACE (c.describe());
        const auto total = showAt (c);

        const auto paintScaled = [this, &c] { return paintScaledWindow (c.contextScale, c.editorScale); };

        paintScaled();
        feedAnalyser (2);
        const auto kept = paintScaled();
        ASSERT_NE (probe->content.getKeptPicture(), nullptr);
        EXPECT_FALSE (probe->content.getKeptBackdrop().empty());
        EXPECT_FLOAT_EQ (probe->content.getKeptPicture()->getScale(),
                         total * (float) c.width / (float) WellenschnitzerEditor::designWidth);

        probe->content.setKeepsBackdrop (false);
        EXPECT_EQ (countDifferentPixels (kept, paintScaled()), 0);
        probe->content.setKeepsBackdrop (true);
    }

    editor->setScaleFactor (1.0f);
}

TEST_F (BackdropTest, AControlThatRepaintsIsPaintedAgainInThePictureOnly)
{
    openBusyEditor();
    editor->setSize (2200, 1520);
    expectSameAsAfresh ("before");

    // A knob's value changes: its area of the picture is painted again, the rest stays as kept.
    const auto* before = probe->content.getKeptBackdrop().front().image.getPixelData();
    setBand (2, "q", 3.5f);
    const auto kept = paintKept();
    EXPECT_EQ (probe->content.getKeptBackdrop().front().image.getPixelData(), before);
    EXPECT_EQ (countDifferentPixels (kept, paintAfresh()), 0);
}

TEST_F (BackdropTest, KeptPictureIsMostlyOpaqueAndGoesWithTheEditor)
{
    openBusyEditor();
    paintKept();

    const auto& pieces = probe->content.getKeptBackdrop();
    ASSERT_FALSE (pieces.empty());

    juce::int64 opaquePixels = 0, allPixels = 0;

    for (auto& piece : pieces)
    {
        const auto pixels = (juce::int64) piece.image.getWidth() * piece.image.getHeight();
        allPixels += pixels;

        if (!piece.opaque)
            continue;

        // An opaque piece is copied instead of blended: only right where every pixel has full alpha.
        opaquePixels += pixels;
        const juce::Image::BitmapData data (piece.image, juce::Image::BitmapData::readOnly);
        auto translucent = 0;

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                translucent += data.getPixelColour (x, y).getAlpha() != 0xff;

        EXPECT_EQ (translucent, 0) << "piece at " << piece.origin.toString();
    }

    // The whole window, all but a sliver of it opaque.
    EXPECT_EQ (allPixels, (juce::int64) editor->getWidth() * editor->getHeight());
    EXPECT_GT (opaquePixels, allPixels * 99 / 100);
}

TEST_F (BackdropTest, DisplayInTheEditorLeavesItsBackdropToTheContent)
{
    openBusyEditor();
    const auto window = paintKept();

    // The display painted on its own now shows no backdrop: its plot background stays clear where no
    // curve or spectrum passes (the top left of the plot, above every curve).
    auto& display = probe->display;
    juce::Image alone (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    {
        juce::Graphics g (alone);
        display.paintEntireComponent (g, true);
    }

    EXPECT_EQ (alone.getPixelAt (30, 20).getAlpha(), 0);
    EXPECT_EQ (window.getPixelAt (16 + 30, 112 + 20).getAlpha(), 0xff);
}
} // namespace

namespace
{
/** How far two pictures of one size differ: in how many pixels, and by how much at most in any
    premultiplied channel. */
struct Difference
{
    int pixels = 0;
    int largest = 0;
};

Difference differenceBetween (const juce::Image& a, const juce::Image& b,
                              juce::Rectangle<int> area = { 0, 0, 1 << 30, 1 << 30 })
{
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    area = area.getIntersection ({ 0, 0, da.width, da.height });

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto* pa = da.getPixelPointer (x, y);
            const auto* pb = db.getPixelPointer (x, y);
            auto largest = 0;

            for (int c = 0; c < da.pixelStride; ++c)
                largest = juce::jmax (largest, std::abs ((int) pa[c] - (int) pb[c]));

            d.pixels += largest > 0 ? 1 : 0;
            d.largest = juce::jmax (d.largest, largest);
        }
    }

    return d;
}
} // namespace

TEST_F (BackdropTest, KeptCurvesLayerLooksAsTheCurvesPaintedInPlace)
{
    // The curves, handles and info box above the spectra are kept as a picture of their own, blended
    // over the spectra in one step instead of layer by layer. That rounds the blend of translucent
    // pixels a little differently (the layers' own anti-aliasing is the same): where curves overlap a
    // spectrum or each other, a premultiplied channel may differ by a few steps.
    openBusyEditor();
    hoverBand (5);

    for (auto c :
         { ScaleCase{ 1100, 1.0f, 1.0f }, ScaleCase{ 2200, 1.0f, 1.0f }, ScaleCase{ 825, 1.0f, 1.0f },
           ScaleCase{ 1100, 1.0f, 2.0f }, ScaleCase{ 1375, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.describe());
        showAt (c);

        const auto paintFrame = [this, &c] { return paintScaledWindow (1.0f, c.editorScale); };

        feedAnalyser (2);
        paintFrame();
        const auto kept = paintFrame();
        EXPECT_TRUE (probe->display.paintedFromKeptForeground());

        probe->display.setKeepsForeground (false);
        const auto inPlace = paintFrame();
        EXPECT_FALSE (probe->display.paintedFromKeptForeground());
        probe->display.setKeepsForeground (true);

        // Only inside the display, and by a few steps.
        const auto area = editor->getLocalArea (&probe->display, probe->display.getLocalBounds().toFloat())
                              .transformedBy (editor->getTransform())
                              .getSmallestIntegerContainer();
        const auto all = differenceBetween (kept, inPlace);
        const auto inDisplay = differenceBetween (kept, inPlace, area);
        EXPECT_EQ (all.pixels, inDisplay.pixels);
        EXPECT_LE (all.largest, 4);
        std::cout << "[          ] " << c.width << " x " << c.editorScale << ": " << all.pixels << " of "
                  << kept.getWidth() * kept.getHeight() << " pixels differ, by at most " << all.largest
                  << "\n";
    }

    editor->setScaleFactor (1.0f);
}

TEST_F (BackdropTest, WithoutBandsTheKeptLayerDiffersOnlyWhereItsOwnLayersOverlap)
{
    // Without bands only the help text and the flat summed curve lie above the spectra. A layer
    // blended in one step is the same as in place; only where the curve's line lies over its own glow,
    // and in a few pixels that two neighbouring letters of the help share, does the blend round by one
    // step. The spectra are clipped to the display's bounds instead of its card where they keep clear
    // of its corners, which changes no pixel either. (The glow reaches 2.5 px beyond the curve's ends
    // with its round caps.)
    openBusyEditor();

    for (int b = 0; b < numBands; ++b)
        setBand (b, "used", 0.0f);

    for (auto width : { 1100, 2200, 825 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width,
                         width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth);
        feedAnalyser (2);
        paintWindow();
        const auto kept = paintWindow();
        EXPECT_TRUE (probe->display.paintedFromKeptForeground());

        probe->display.setKeepsForeground (false);
        const auto inPlace = paintWindow();
        probe->display.setKeepsForeground (true);

        auto& display = probe->display;
        const auto plot = display.plotArea();
        const auto glow =
            editor
                ->getLocalArea (&display,
                                juce::Rectangle<float> (plot.getX() - 3.0f, display.yForGain (0.0f) - 3.5f,
                                                        plot.getWidth() + 6.0f, 7.0f))
                .getSmallestIntegerContainer();
        const auto h = plot.getHeight();
        const auto text = [&] (float top)
        {
            return editor
                ->getLocalArea (&display, juce::Rectangle<float> (plot.getX(), top, plot.getWidth(), 21.0f))
                .getSmallestIntegerContainer();
        };
        const auto firstLine = text (1.0f + 0.42f * h - 20.0f);
        const auto secondLine = text (1.0f + 0.44f * h);
        auto inTheHelp = 0, elsewhere = 0;

        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                if (!glow.contains (x, y) && kept.getPixelAt (x, y) != inPlace.getPixelAt (x, y))
                    ++(firstLine.contains (x, y) || secondLine.contains (x, y) ? inTheHelp : elsewhere);

        EXPECT_EQ (elsewhere, 0);
        EXPECT_LE (inTheHelp, 8);
        EXPECT_LE (differenceBetween (kept, inPlace).largest, 1);
    }
}

TEST_F (BackdropTest, RepaintingOnlyWhatMovedGivesTheWholeFrame)
{
    // While only the spectra and the meter move, the editor asks for their areas only; painting just
    // those over the previous frame gives the frame painted whole.
    openBusyEditor();
    editor->setVisible (true); // a hidden component passes no repaint on
    RepaintSpy spy (*editor);

    for (auto width : { 1100, 2200, 825 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width,
                         width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth);
        auto frame = paintWindow();

        for (int tick = 0; tick < 3; ++tick)
        {
            spy.reset();
            feedAnalyser (1);
            processor->outputLevel.store (0.2f + 0.25f * (float) tick);
            probe->meter.timerCallback();

            const auto region = spy.region();
            ASSERT_FALSE (region.isEmpty());
            const auto display = editor->getLocalArea (&probe->display, probe->display.getLocalBounds());
            const auto meter = editor->getLocalArea (&probe->meter, probe->meter.getLocalBounds());
            EXPECT_FALSE (region.containsRectangle (display));
            EXPECT_FALSE (region.containsRectangle (meter));
            EXPECT_TRUE (region.intersectsRectangle (meter));

            {
                juce::Graphics g (frame);
                g.reduceClipRegion (region);
                editor->paintEntireComponent (g, true);
            }

            EXPECT_EQ (countDifferentPixels (frame, paintWindow()), 0) << "tick " << tick;
        }
    }
}

TEST_F (BackdropTest, MovingSpectraRepaintOnlyAroundWhatMovedAtEveryScale)
{
    // The spectra ask for the columns where they moved, at most from the highest to the lowest of
    // their old and new levels there: a small part of the display, however the window is scaled, and
    // painting just that over the previous frame gives the frame painted whole.
    openBusyEditor();
    editor->setVisible (true);
    RepaintSpy spy (*editor);

    for (auto c :
         { ScaleCase{ 1100, 1.0f, 1.0f }, ScaleCase{ 1100, 2.0f, 1.0f }, ScaleCase{ 1100, 1.5f, 1.0f },
           ScaleCase{ 1100, 1.0f, 1.25f }, ScaleCase{ 2200, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.describe());
        const auto total = showAt (c);
        auto frame = paintScaledWindow (c.contextScale, c.editorScale);

        for (int tick = 0; tick < 4; ++tick)
        {
            spy.reset();
            feedAnalyser (1);

            const auto display = editor->getLocalArea (&probe->display, probe->display.getLocalBounds());
            const auto region = spy.region();
            ASSERT_FALSE (region.isEmpty());
            EXPECT_GT (region.getNumRectangles(), 1);
            EXPECT_LE (region.getNumRectangles(), 16);

            std::int64_t repainted = 0;

            for (auto& r : region)
            {
                EXPECT_TRUE (display.contains (r)) << r.toString();
                repainted += (std::int64_t) r.getWidth() * r.getHeight();
            }

            EXPECT_LT (repainted, (std::int64_t) display.getWidth() * display.getHeight() / 3);

            // As a window's peer takes the areas to its pixels.
            juce::RectangleList<int> pixels;

            for (auto& r : region)
                pixels.add ((r.toFloat() * total).getSmallestIntegerContainer());

            {
                juce::Graphics g (frame);
                g.reduceClipRegion (pixels);
                g.addTransform (juce::AffineTransform::scale (c.contextScale));
                g.addTransform (editor->getTransform());
                editor->paintEntireComponent (g, true);
            }

            EXPECT_EQ (countDifferentPixels (frame, paintScaledWindow (c.contextScale, c.editorScale)), 0)
                << "tick " << tick;
        }
    }

    editor->setScaleFactor (1.0f);
}
