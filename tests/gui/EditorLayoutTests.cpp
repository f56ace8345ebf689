/*
 * Checks the editor's geometry, its control settings and the way its size is limited, scaled and
 * stored. The fixtures open a real editor and reach its parts through the probe. Positions are
 * given on an 1100 by 760 design canvas: the content component keeps those coordinates when the
 * window is resized, and a transform does the scaling. Window tests therefore compare areas on
 * screen with the design numbers times the scale. The size tests at the end build their own
 * fixture, because a stored size must be in the processor before the editor opens.
 */
#include "EditorTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using gui_testing::EditorFixture;

namespace
{
// Opens the editor in the constructor, so editor and probe exist before a test body runs.
// GoogleTest builds a new fixture for each test, so each one starts from its own editor. The
// parameterised fixtures below inherit this.
struct LayoutTest : ::testing::Test, EditorFixture
{
    LayoutTest() { open(); }
};

// One component and the place it should have. The component is given as a function, not a
// reference, because the table is built when the tests are registered, before an editor exists.
// The function is called later with the running test's probe.
struct RectCase
{
    const char* name;
    std::function<juce::Component&(EditorProbe&)> component;
    juce::Rectangle<int> expected;
};

class LayoutAtDesignSize : public LayoutTest, public ::testing::WithParamInterface<RectCase>
{
};

// Builds the table of cases: single components are written out, rows of equal parts are computed
// from a start and a step. Rectangles are x, y, width, height on the design canvas.
std::vector<RectCase> designRectangles()
{
    // The lambdas spell out their return type because a deduced one would be a value, which means
    // a copy of the component instead of the component itself.
    std::vector<RectCase> cases{
        { "websiteLink",
          [] (EditorProbe& p) -> juce::Component& { return p.websiteLink; },
          { 18, 8, 330, 92 } },
        { "analyzerLabel",
          [] (EditorProbe& p) -> juce::Component& { return p.analyzerLabel; },
          { 646, 12, 86, 28 } },
        { "scaleLabel",
          [] (EditorProbe& p) -> juce::Component& { return p.scaleLabel; },
          { 646, 46, 86, 28 } },
        { "display", [] (EditorProbe& p) -> juce::Component& { return p.display; }, { 16, 112, 1068, 392 } },
        { "bypass", [] (EditorProbe& p) -> juce::Component& { return p.bypassButton; }, { 30, 584, 84, 26 } },
        { "listen",
          [] (EditorProbe& p) -> juce::Component& { return p.listenButton; },
          { 120, 584, 90, 26 } },
        { "delete",
          [] (EditorProbe& p) -> juce::Component& { return p.deleteButton; },
          { 216, 584, 78, 26 } },
        { "typeLabel", [] (EditorProbe& p) -> juce::Component& { return p.typeLabel; }, { 30, 624, 72, 28 } },
        { "slopeLabel",
          [] (EditorProbe& p) -> juce::Component& { return p.slopeLabel; },
          { 30, 660, 72, 28 } },
        { "placeLabel",
          [] (EditorProbe& p) -> juce::Component& { return p.placeLabel; },
          { 30, 696, 72, 28 } },
        { "typeBox", [] (EditorProbe& p) -> juce::Component& { return p.typeBox; }, { 106, 624, 188, 28 } },
        { "slopeBox", [] (EditorProbe& p) -> juce::Component& { return p.slopeBox; }, { 106, 660, 188, 28 } },
        { "placeBox", [] (EditorProbe& p) -> juce::Component& { return p.placeBox; }, { 106, 696, 188, 28 } },
        // Under the dynamics knobs (the dynamics group starts at x 606), above the status line (y 720).
        { "keyBox", [] (EditorProbe& p) -> juce::Component& { return p.keyBox; }, { 698, 686, 150, 26 } },
        { "outputKnob",
          [] (EditorProbe& p) -> juce::Component& { return p.outputKnob.slider; },
          { 976, 564, 72, 118 } },
        { "meter", [] (EditorProbe& p) -> juce::Component& { return p.meter; }, { 1054, 548, 16, 182 } },
    };

    // Each case keeps the bare pointer. String literals live as long as the program, so the names
    // stay valid after this function returns.
    static const char* const rowNames[] = { "analyzer0", "analyzer1", "analyzer2", "analyzer3" };
    static const char* const scaleNames[] = { "scale0", "scale1", "scale2", "scale3" };

    for (size_t i = 0; i < 4; ++i)
    {
        // Buttons 86 wide follow each other without a gap: x is 738, 824, 910, 996, and the last
        // one ends at 1082. The lambdas capture i by value because they run long after the loop
        // has ended.
        const auto x = 738 + 86 * (int) i;
        cases.push_back ({ rowNames[i],
                           [i] (EditorProbe& p) -> juce::Component& { return p.analyzerButtons[i]; },
                           { x, 12, 86, 28 } });
        cases.push_back ({ scaleNames[i],
                           [i] (EditorProbe& p) -> juce::Component& { return p.scaleButtons[i]; },
                           { x, 46, 86, 28 } });
    }

    static const char* const bandNames[] = { "band1", "band2", "band3", "band4",
                                             "band5", "band6", "band7", "band8" };

    // Each band button starts where the one before it ends: 30, 63, and so on to 261. The row ends
    // at 294, the same right edge as the delete button and the type, slope and place boxes.
    for (size_t i = 0; i < 8; ++i)
        cases.push_back ({ bandNames[i],
                           [i] (EditorProbe& p) -> juce::Component& { return p.bandButtons[i]; },
                           { 30 + 33 * (int) i, 546, 33, 28 } });

    static const char* const knobNames[] = { "freqKnob",   "gainKnob",   "qKnob",      "rangeKnob",
                                             "threshKnob", "attackKnob", "releaseKnob" };
    static const char* const captionNames[] = { "freqCaption",   "gainCaption",   "qCaption",
                                                "rangeCaption",  "threshCaption", "attackCaption",
                                                "releaseCaption" };
    // Left edges of the knobs, 88 apart. With a width of 76 this leaves 12 between neighbours.
    const int knobX[] = { 336, 424, 512, 600, 688, 776, 864 };

    for (size_t i = 0; i < 7; ++i)
    {
        cases.push_back ({ knobNames[i],
                           [i] (EditorProbe& p) -> juce::Component& { return p.knobs[i].slider; },
                           { knobX[i], 564, 76, 118 } });
        // A caption starts 6 to the left of its knob and is 12 wider, so both share a centre. The
        // first knob spans 336 to 412 and its caption 330 to 418, which is where the next caption
        // begins.
        cases.push_back ({ captionNames[i],
                           [i] (EditorProbe& p) -> juce::Component& { return p.knobs[i].label; },
                           { knobX[i] - 6, 544, 88, 18 } });
    }

    return cases;
}
} // namespace

// Looks the component up through the probe and checks its place twice, in its parent and in the
// window. The parent is checked too, because getBounds is relative to it: the same numbers inside
// another component would be a different place on screen.
TEST_P (LayoutAtDesignSize, ComponentSitsAtItsDesignRectangle)
{
    const auto c = GetParam();
    auto& component = c.component (*probe);

    EXPECT_EQ (component.getBounds(), c.expected) << c.name;
    EXPECT_EQ (component.getParentComponent(), &probe->content) << c.name;
    EXPECT_TRUE (component.isVisible()) << c.name;

    // The window shows the design canvas one to one at the design size.
    EXPECT_EQ (editor->getLocalArea (&component, component.getLocalBounds()), c.expected) << c.name;
}

// The last argument supplies the suffix of each test's name. GoogleTest wants these suffixes
// unique and made of letters, digits and underscores, so a new case needs such a name.
INSTANTIATE_TEST_SUITE_P (Editor, LayoutAtDesignSize, ::testing::ValuesIn (designRectangles()),
                          gui_testing::caseName<RectCase>);

TEST_F (LayoutTest, OpensAtTheDesignSizeWithThePanelsSet)
{
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_EQ (probe->content.getBounds(), juce::Rectangle<int> (0, 0, 1100, 760));
    // With an identity transform, canvas and window coordinates are the same, which the rectangle
    // cases above rely on.
    EXPECT_TRUE (probe->content.getTransform().isIdentity());

    // The three panels span x 16 to 312, 320 to 960 and 968 to 1084. That leaves gaps of 8 between
    // them and a margin of 16 at both window edges, in line with the display above.
    EXPECT_EQ (probe->content.bandPanel, juce::Rectangle<int> (16, 514, 296, 232));
    EXPECT_EQ (probe->content.knobPanel, juce::Rectangle<int> (320, 514, 640, 232));
    EXPECT_EQ (probe->content.outputPanel, juce::Rectangle<int> (968, 514, 116, 232));
    EXPECT_EQ (probe->content.dynamicsX, 606);

    // The output knob has no caption on screen.
    EXPECT_FALSE (probe->outputKnob.label.isVisible());

    // Besides the content the window holds only the tooltip window and the resize corner.
    EXPECT_EQ (editor->getNumChildComponents(), 3);
    EXPECT_EQ (probe->tooltipWindow.getParentComponent(), editor.get());
}

struct SizeCase
{
    const char* name;
    juce::Rectangle<int> requested; // where the user dragged the bottom-right corner to
    int expectedWidth;              // 0: anything within the limits at the design aspect
    int expectedHeight;
};

class WindowSize : public LayoutTest, public ::testing::WithParamInterface<SizeCase>
{
};

// Plays a drag of the bottom-right corner. Component::setBounds does not ask the constrainer, so
// the requested rectangle goes through checkBounds first and the corrected one is applied. The
// rest checks that the window kept its aspect and that the content was scaled, not laid out again.
TEST_P (WindowSize, KeepsTheAspectAndScalesTheContentAsOne)
{
    const auto c = GetParam();
    auto* constrainer = editor->getConstrainer();
    // An assertion that ends the test, since the pointer is used right after it.
    ASSERT_NE (constrainer, nullptr);

    auto bounds = c.requested;
    // The four flags stand for top, left, bottom and right; the last two are the edges being
    // dragged. The 10000 by 10000 limit is larger than any requested size, so the result depends
    // on the size limits and the aspect alone.
    constrainer->checkBounds (bounds, editor->getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
    editor->setBounds (bounds);

    const auto width = editor->getWidth();
    const auto height = editor->getHeight();

    if (c.expectedWidth > 0)
    {
        EXPECT_EQ (width, c.expectedWidth) << c.name;
        EXPECT_EQ (height, c.expectedHeight) << c.name;
    }

    EXPECT_GE (width, 825) << c.name;
    EXPECT_LE (width, 2200) << c.name;
    // Both sides are whole pixels, so the ratio can't be met exactly: a width of 1000 asks for a
    // height of 690.9. One pixel of tolerance covers the rounding.
    EXPECT_NEAR ((double) height, width * 760.0 / 1100.0, 1.0) << c.name;

    // The scale comes from the width alone. At 825 it is 0.75, at 2200 it is 2.
    const auto scale = (float) width / 1100.0f;
    EXPECT_EQ (probe->content.getTransform(), juce::AffineTransform::scale (scale)) << c.name;

    // Nothing moves on the design canvas; on screen every rectangle grows with the scale.
    EXPECT_EQ (probe->display.getBounds(), juce::Rectangle<int> (16, 112, 1068, 392)) << c.name;
    // Converted as floats, because scaled edges can fall between pixels. At 0.75 the meter starts
    // at x 790.5 and is 136.5 high, which an integer rectangle could not hold.
    const auto onScreen = editor->getLocalArea (&probe->meter, probe->meter.getLocalBounds().toFloat());
    EXPECT_NEAR (onScreen.getX(), 1054.0f * scale, 0.01f) << c.name;
    EXPECT_NEAR (onScreen.getHeight(), 182.0f * scale, 0.01f) << c.name;

    // The content covers the window.
    const auto covered = editor->getLocalArea (&probe->content, probe->content.getLocalBounds().toFloat());
    EXPECT_NEAR (covered.getRight(), (float) width, 0.01f) << c.name;
    // Looser than the right edge: the scale follows the width, while the window height has been
    // rounded on its own. At width 1000 the content would end at 690.9 in a window 691 high.
    EXPECT_NEAR (covered.getBottom(), (float) height, 1.0f) << c.name;
}

// A request below the minimum is raised to 825 by 570, one above the maximum is cut to 2200 by
// 1520. The wide and tall drags have shapes far from the design aspect (2.5 and about 0.64 against
// 1.45), so their zeros leave open which side gives way.
INSTANTIATE_TEST_SUITE_P (Editor, WindowSize,
                          ::testing::Values (SizeCase{ "smallest", { 0, 0, 300, 200 }, 825, 570 },
                                             SizeCase{ "largest", { 0, 0, 4000, 3000 }, 2200, 1520 },
                                             SizeCase{ "double", { 0, 0, 2200, 1520 }, 2200, 1520 },
                                             SizeCase{ "wideDrag", { 0, 0, 2000, 800 }, 0, 0 },
                                             SizeCase{ "tallDrag", { 0, 0, 900, 1400 }, 0, 0 },
                                             SizeCase{ "threeQuarters", { 0, 0, 825, 570 }, 825, 570 }),
                          gui_testing::caseName<SizeCase>);

// The limits are 0.75 and 2 times the design size. Both have the design aspect themselves, so a
// window held at a limit can still satisfy the fixed ratio.
TEST_F (LayoutTest, ResizeLimitsAndAspect)
{
    auto* constrainer = editor->getConstrainer();
    EXPECT_EQ (constrainer->getMinimumWidth(), 825);
    EXPECT_EQ (constrainer->getMinimumHeight(), 570);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1520);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1100.0 / 760.0, 1e-9);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (LayoutTest, ControlsAreConfiguredAsDesigned)
{
    auto& p = *probe;

    EXPECT_EQ (p.analyzerLabel.getText(), "ANALYZER");
    EXPECT_EQ (p.scaleLabel.getText(), "SKALA");
    EXPECT_EQ (p.analyzerLabel.getJustificationType(), juce::Justification::centredRight);

    const char* analyzerTexts[] = { "Aus", "Pre", "Post", "Beide" };
    const char* analyzerTips[] = { "", "Spektrum vor dem EQ", "Spektrum nach dem EQ",
                                   "Vorher grau, nachher blau" };
    const char* scaleTexts[] = { "±6 dB", "±12 dB", "±24 dB", "±30 dB" };

    for (size_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ (p.analyzerButtons[j].getButtonText(), analyzerTexts[j]);
        EXPECT_EQ (p.analyzerButtons[j].getTooltip(), analyzerTips[j]);
        // Texts with characters beyond ASCII go through fromUTF8, because juce::String's
        // constructor from a plain char pointer expects ASCII.
        EXPECT_EQ (p.scaleButtons[j].getButtonText(), juce::String::fromUTF8 (scaleTexts[j]));
        EXPECT_EQ (p.scaleButtons[j].getTooltip(), "");
        // A click must not flip these buttons by itself, unlike the bypass button below, which
        // does toggle on a click.
        EXPECT_FALSE (p.analyzerButtons[j].getClickingTogglesState());
    }

    // Buttons in a row are joined at their shared edges: the first on its right, the last on its
    // left, and those between, such as index 4 of the bands, on both sides.
    EXPECT_EQ (p.analyzerButtons[0].getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (p.analyzerButtons[3].getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    EXPECT_EQ (p.bandButtons[0].getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (p.bandButtons[4].getConnectedEdgeFlags(),
               juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (p.bandButtons[7].getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (p.bandButtons[(size_t) i].getButtonText(), juce::String (i + 1));
        EXPECT_EQ (p.bandButtons[(size_t) i].getTooltip(),
                   "Band " + juce::String (i + 1)
                       + juce::String::fromUTF8 (
                           " wählen (ein unbenutztes Band kommt mit seinen letzten Einstellungen zurück)"));
    }

    EXPECT_EQ (p.bypassButton.getButtonText(), "Aktiv");
    EXPECT_TRUE (p.bypassButton.getClickingTogglesState());
    EXPECT_EQ (p.bypassButton.getTooltip(),
               juce::String::fromUTF8 ("Band ein- oder ausschalten (Bypass), ohne es zu löschen"));
    EXPECT_EQ (p.deleteButton.getButtonText(), juce::String::fromUTF8 ("Löschen"));
    EXPECT_EQ (p.deleteButton.getTooltip(), "Band entfernen");

    EXPECT_EQ (p.typeLabel.getText(), "Typ");
    EXPECT_EQ (p.slopeLabel.getText(), "Steilheit");
    EXPECT_EQ (p.placeLabel.getText(), "Kanal");

    // The count is asserted before items are read by index, so a shorter list stops the test here.
    ASSERT_EQ (p.typeBox.getNumItems(), 7);
    EXPECT_EQ (p.typeBox.getItemText (0), "Glocke");
    // Item ids start at 1, since juce::ComboBox reserves 0 for no selection.
    EXPECT_EQ (p.typeBox.getItemId (0), 1);
    EXPECT_EQ (p.typeBox.getItemText (6), "Bandpass");
    ASSERT_EQ (p.slopeBox.getNumItems(), 6);
    EXPECT_EQ (p.slopeBox.getItemText (5), "48 dB/Okt");
    ASSERT_EQ (p.placeBox.getNumItems(), 5);
    EXPECT_EQ (p.placeBox.getItemText (1), "Links");
    EXPECT_EQ (p.slopeBox.getTooltip(), juce::String::fromUTF8 ("Flankensteilheit für Low Cut und High Cut"));

    const char* captions[] = { "Frequenz", "Gain", "Q", "Dynamik", "Schwelle", "Attack", "Release" };

    for (size_t i = 0; i < 7; ++i)
    {
        auto& knob = p.knobs[i];
        EXPECT_EQ (knob.label.getText(), captions[i]);
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.slider.isTextBoxEditable());
        // JUCE measures rotary angles clockwise from the top. The start of 1.25 pi is 225 degrees,
        // lower left; the end of 2.75 pi is 495, which is 135 after a full turn, lower right. The
        // knob sweeps 270 degrees, with the gap at the bottom.
        EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().startAngleRadians,
                         1.25f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().endAngleRadians,
                         2.75f * juce::MathConstants<float>::pi);
        EXPECT_TRUE (knob.slider.getRotaryParameters().stopAtEnd);
    }

    EXPECT_EQ (p.knobs[2].slider.getTooltip(), juce::String::fromUTF8 ("Güte: klein = breit, groß = schmal"));
    EXPECT_EQ (
        p.knobs[3].slider.getTooltip(),
        juce::String::fromUTF8 ("Wie weit das Band bei lautem Signal zusätzlich regelt: negativ absenken, "
                                "positiv anheben. 0 = statisch"));
    EXPECT_EQ (p.knobs[6].slider.getTooltip(), juce::String::fromUTF8 ("Wie schnell sie wieder loslässt"));
    EXPECT_EQ (p.placeBox.getTooltip(),
               "Auf welchen Kanal das Band wirkt: Stereo, nur links oder rechts, Mitte oder Seiten");
    EXPECT_EQ (p.typeBox.getTooltip(), "Filtertyp");
    EXPECT_EQ (p.outputKnob.slider.getTooltip(), "Ausgangspegel");
}

// The address comes from the build's manufacturer macro, so the test follows a change of it. The
// tooltip must be the bare domain, without scheme or path. The button text is empty, so the title
// is what gives the link a name for accessibility.
TEST_F (LayoutTest, WebsiteLinkIsAnInvisibleAreaOverTheHeader)
{
    const juce::URL website (JucePlugin_ManufacturerWebsite);
    EXPECT_EQ (probe->websiteLink.getURL().toString (false), website.toString (false));
    EXPECT_TRUE (website.toString (false).startsWith ("https://"));
    EXPECT_EQ (probe->websiteLink.getTooltip(), website.getDomain());
    EXPECT_FALSE (probe->websiteLink.getTooltip().contains ("/"));
    EXPECT_EQ (probe->websiteLink.getTitle(), "Zelvo Zire Website");
    EXPECT_TRUE (probe->websiteLink.getButtonText().isEmpty());
    EXPECT_EQ (probe->websiteLink.getMouseCursor(),
               juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// Keys a control doesn't take can go on to the host, for example for play or undo. Buttons and
// boxes must not want focus at all; for the knobs, keyPressed must return false, which tells JUCE
// that the key was not used.
TEST_F (LayoutTest, ClicksLeaveTheKeyboardToTheHost)
{
    auto& p = *probe;
    std::vector<juce::Component*> controls{ &p.bypassButton, &p.deleteButton, &p.typeBox,
                                            &p.slopeBox,     &p.placeBox,     &p.websiteLink };

    for (auto& b : p.bandButtons)
        controls.push_back (&b);
    for (auto& b : p.analyzerButtons)
        controls.push_back (&b);
    for (auto& b : p.scaleButtons)
        controls.push_back (&b);
    for (auto* c : controls)
    {
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << c->getTitle();
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus() && c->getWantsKeyboardFocus());
    }

    // A clicked knob takes the arrow and page keys for itself and hands every other key on.
    std::vector<KnobSlider*> knobs{ &p.outputKnob.slider };

    for (auto& k : p.knobs)
        knobs.push_back (&k.slider);

    for (auto* k : knobs)
    {
        EXPECT_FALSE (k->keyPressed (juce::KeyPress (' ')));
        EXPECT_FALSE (k->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_FALSE (k->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    }
}

namespace
{
// Unlike the struct of the same name above, this one is in the unnamed namespace. The list below
// sits there too, so its SizeCase means this one; at file scope the bare name would now be
// ambiguous.
struct SizeCase
{
    juce::Rectangle<int> stored;
    juce::Rectangle<int> opened;
};

// The stored size decides by its width, at the window's aspect ratio; none, or one beyond the limits,
// opens at the design size.
const std::vector<SizeCase> sizeCases{
    { { 825, 570 }, { 825, 570 } },
    { { 2200, 1520 }, { 2200, 1520 } },
    { { 1650, 1140 }, { 1650, 1140 } },
    { { 1000, 400 }, { 1000, 691 } },
    { {}, { 1100, 760 } },
    { { 824, 570 }, { 1100, 760 } },
    { { 5000, 3000 }, { 1100, 760 } },
};
} // namespace

TEST (EditorSize, ReopensAtTheSizeItWasLeftAt)
{
    for (const auto& c : sizeCases)
    {
        gui_testing::EditorFixture f;
        // Must come before open, which is when the stored size is read.
        f.processor->setEditorSize (c.stored);
        f.open();
        EXPECT_EQ (f.editor->getLocalBounds(), c.opened) << c.stored.toString();
        // Opening also writes the size back, so a rejected size is replaced by the one in use.
        EXPECT_EQ (f.processor->getEditorSize(), c.opened);
        EXPECT_FLOAT_EQ (f.probe->content.getTransform().mat00, (float) c.opened.getWidth() / 1100.0f);
    }
}

// Takes a resize through the saved state into a second processor and opens an editor on that one.
// The state is saved while the first editor is still open, so the size must have reached the
// processor by then.
TEST (EditorSize, AResizeIsKeptInTheStateAndTheNextEditorOpensThere)
{
    gui_testing::EditorFixture f;
    f.open();
    EXPECT_EQ (f.editor->getLocalBounds(), juce::Rectangle<int> (1100, 760));

    f.editor->setSize (825, 570);
    juce::MemoryBlock blob;
    f.processor->getStateInformation (blob);
    f.close();

    // Declared before the editor that refers to it, so it is destroyed after it.
    WellenschnitzerProcessor other;
    other.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (other.getEditorSize(), juce::Rectangle<int> (825, 570));

    WellenschnitzerEditor reopened (other);
    EXPECT_EQ (reopened.getLocalBounds(), juce::Rectangle<int> (825, 570));
}
