/*
 * Gives the framework's standard controls one dark style: a colour table set on construction,
 * fonts from zelvo::font, and custom drawing for combo boxes and rotary knobs. Each slider's value
 * box sits under its knob and reports to one shared focus keeper, which gives an opened text field
 * the keyboard focus and retries on a timer. Tooltips start from the framework's place and move
 * only when the component under the pointer, or a parent of it, names an area to keep clear.
 */
#include "style/ZelvoLookAndFeel.h"

#include "style/Palette.h"
#include "style/ZelvoFont.h"

#include <cmath>

namespace
{
/** How long after opening a text field its focus is watched, and how often. */
constexpr int focusWatchSteps = 20;
// Twenty ticks of 50 ms make a watch of about one second. The last tick only stops the timer, so
// after the first try in editorShown there are up to 19 retries, the last near 950 ms.
constexpr int focusWatchIntervalMs = 50;

void keepFocus (juce::TextEditor& field)
{
    // Taken back only while our window has the focus and the field not: never from another window.
    if (!field.hasKeyboardFocus (false))
        if (auto* peer = field.getPeer(); peer != nullptr && peer->isFocused())
            field.grabKeyboardFocus();
}
} // namespace

// The base class has already set its own scheme, so ids not named here keep the framework's
// colour. A colour set on a control itself still wins over this table.
ZelvoLookAndFeel::ZelvoLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, zelvo::paleText);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxHighlightColourId, zelvo::softBlue.withAlpha ((juce::uint8) 0x66));
    setColour (juce::Label::textColourId, zelvo::iceBlue);
    setColour (juce::Label::textWhenEditingColourId, zelvo::white);
    setColour (juce::TextEditor::focusedOutlineColourId, zelvo::softBlue);
    setColour (juce::TextEditor::backgroundColourId, zelvo::inkNavy);
    setColour (juce::CaretComponent::caretColourId, zelvo::white);
    setColour (juce::TextButton::buttonColourId, zelvo::white.withAlpha ((juce::uint8) 0x14));
    setColour (juce::TextButton::buttonOnColourId, zelvo::softBlue);
    setColour (juce::TextButton::textColourOffId, zelvo::paleText);
    setColour (juce::TextButton::textColourOnId, zelvo::white);
    setColour (juce::ComboBox::outlineColourId, zelvo::cardLine2);
    setColour (juce::ComboBox::textColourId, zelvo::white);
    setColour (juce::ComboBox::arrowColourId, zelvo::iceBlue);
    setColour (juce::PopupMenu::backgroundColourId, zelvo::inkNavy);
    setColour (juce::PopupMenu::textColourId, zelvo::paleText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, zelvo::softBlue);
    setColour (juce::PopupMenu::highlightedTextColourId, zelvo::white);
    setColour (juce::PopupMenu::headerTextColourId, zelvo::iceBlue);
    setColour (juce::TooltipWindow::backgroundColourId, zelvo::inkNavy);
    setColour (juce::TooltipWindow::textColourId, zelvo::paleText);
    setColour (juce::TooltipWindow::outlineColourId, zelvo::cardLine2);
}

ZelvoLookAndFeel::~ZelvoLookAndFeel() = default;

juce::Font ZelvoLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return zelvo::font (13.0f, zelvo::bold);
}

juce::Font ZelvoLookAndFeel::getPopupMenuFont() { return zelvo::font (14.0f, zelvo::regular); }

void ZelvoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    // Half a pixel in, the 1 px outline centred on this edge fills the outermost pixel row and is
    // not cut off by the component's bounds.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (0.5f);

    g.setGradientFill (juce::ColourGradient (zelvo::navy, 0.0f, 0.0f, zelvo::deepNavy, 0.0f, h, false));
    g.fillRoundedRectangle (area, 6.0f);

    // Passing true counts the box's children too, so the outline stays lit while the pointer is
    // over the text label inside.
    const auto lit = box.isMouseOver (true) && box.isEnabled();
    g.setColour (lit ? zelvo::softBlue : zelvo::cardLine2);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    // The arrow keeps its place whatever button area the framework passes.
    juce::Path arrow;
    arrow.addTriangle (w - 20.5f, h * 0.5f - 2.0f, w - 11.5f, h * 0.5f - 2.0f, w - 16.0f, h * 0.5f + 3.0f);
    g.setColour (zelvo::iceBlue);
    g.fillPath (arrow);
}

juce::Font ZelvoLookAndFeel::getComboBoxFont (juce::ComboBox&) { return zelvo::font (13.0f, zelvo::bold); }

juce::Font ZelvoLookAndFeel::getLabelFont (juce::Label&) { return zelvo::font (12.5f, zelvo::regular); }

void ZelvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    // The 3 px margin holds the focus ring, whose outer edge lies at radius + 2.25. In a 60 px
    // square, radius is 27, the track covers 22 to 27 from the centre and the body ends at 18.
    const auto bounds =
        juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (3.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    const auto arcRadius = radius - 2.5f;
    const juce::PathStrokeType arcStroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // An arc with a radius not above 0 adds nothing, so a knob too small for its track draws none.
    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (zelvo::cardLine);
    g.strokePath (track, arcStroke);

    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto minimum = slider.getMinimum();
    // A range such as -12 to 12 sums to 0, so its arc grows from the middle of the travel to
    // either side; 0 to 100 or -60 to 0 grows from the start angle. The tolerance absorbs rounding
    // in the limits.
    const auto symmetric = minimum < 0.0 && std::abs (minimum + slider.getMaximum()) < 1e-6;
    const auto anchor = symmetric ? (rotaryStartAngle + rotaryEndAngle) * 0.5f : rotaryStartAngle;
    const auto enabled = slider.isEnabled();

    // At the anchor the arc has almost no length, yet its round ends would still show as a dot, so
    // under 0.01 radians it is left out.
    if (enabled && std::abs (valueAngle - anchor) > 0.01f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (valueAngle, anchor),
                                juce::jmax (valueAngle, anchor), true);
        g.setGradientFill (juce::ColourGradient (zelvo::amber, cx - radius, cy + radius, zelvo::orange,
                                                 cx + radius, cy - radius, false));
        g.strokePath (valueArc, arcStroke);
    }

    // Keyboard focus: a thin ring in the soft blue of the lit outlines, just outside the track.
    if (slider.hasKeyboardFocus (false))
    {
        g.setColour (zelvo::softBlue);
        g.drawEllipse (cx - radius - 1.5f, cy - radius - 1.5f, 2.0f * radius + 3.0f, 2.0f * radius + 3.0f,
                       1.5f);
    }

    // Below about 24 px the body would have no radius left; such a knob shows its track only.
    const auto knobRadius = radius - 9.0f;

    if (knobRadius <= 0.0f)
        return;

    const auto body =
        juce::Rectangle<float> (cx - knobRadius, cy - knobRadius, knobRadius * 2.0f, knobRadius * 2.0f);
    g.setGradientFill (juce::ColourGradient (zelvo::knobTop, cx, cy - knobRadius, zelvo::inkNavy, cx,
                                             cy + knobRadius, false));
    g.fillEllipse (body);

    g.setColour (slider.isMouseOverOrDragging() ? zelvo::softBlue : zelvo::cardLine2);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    // Built around the origin pointing up, then turned, and only then moved: the other order would
    // swing it about the origin instead of the knob's centre. With a body radius of 18 it runs
    // from y = -15 to -5.1.
    pointer.addRoundedRectangle (-1.5f, 3.0f - knobRadius, 3.0f, 0.55f * knobRadius, 1.5f);
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
    g.setColour (enabled ? zelvo::white : zelvo::mutedText);
    g.fillPath (pointer);
}

juce::Slider::SliderLayout ZelvoLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();
    // At a height of 80 the knob gets 60 and the box 20; at 15 the box takes everything and the
    // knob's height is 0, never negative.
    const auto t = juce::jmin (h, 20);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, w, h - t };
    layout.textBoxBounds = { 0, h - t, w, t };
    return layout;
}

juce::Label* ZelvoLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // The label keeps a plain pointer to the keeper, a member of this look, so the look must
    // outlive the boxes it made.
    box->addListener (&fieldFocusKeeper);
    return box;
}

void ZelvoLookAndFeel::FieldFocusKeeper::editorShown (juce::Label*, juce::TextEditor& field)
{
    // One field is watched at a time: opening another replaces it and starts the count afresh.
    watched = &field;
    stepsLeft = focusWatchSteps;
    keepFocus (field);
    startTimer (focusWatchIntervalMs);
}

void ZelvoLookAndFeel::FieldFocusKeeper::timerCallback()
{
    // The safe pointer turns null when the field is deleted, so the watch then ends early and the
    // dereference below is reached only with a live field.
    if (watched == nullptr || --stepsLeft <= 0)
    {
        stopTimer();
        return;
    }

    keepFocus (*watched);
}

juce::Rectangle<int> placeTooltip (juce::Rectangle<int> defaultBounds, juce::Rectangle<int> avoid,
                                   juce::Rectangle<int> parentArea)
{
    if (avoid.isEmpty() || !defaultBounds.intersects (avoid))
        return defaultBounds;

    const auto size = defaultBounds.withZeroOrigin();
    // The order is the preference. With avoid at (100, 100), 50 x 20, and an 80 x 24 tooltip
    // wanted at (90, 110), the places are (90, 122), (90, 74), (152, 110) and (18, 110).
    const juce::Rectangle<int> candidates[]{
        size.withPosition (defaultBounds.getX(), avoid.getBottom() + 2),
        size.withPosition (defaultBounds.getX(), avoid.getY() - size.getHeight() - 2),
        size.withPosition (avoid.getRight() + 2, defaultBounds.getY()),
        size.withPosition (avoid.getX() - size.getWidth() - 2, defaultBounds.getY()),
    };

    for (const auto& c : candidates)
        if (parentArea.contains (c))
            return c;

    return defaultBounds;
}

juce::Rectangle<int> ZelvoLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                         juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto defaultBounds = LookAndFeel_V4::getTooltipBounds (tipText, screenPos, parentArea);
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

    // The pointer may be over a child of the component that implements TooltipAvoidance, so the
    // parents are asked in turn. The nearest one decides, even if its area is empty; a null under
    // skips the loop.
    for (auto* c = under; c != nullptr; c = c->getParentComponent())
        if (auto* avoiding = dynamic_cast<TooltipAvoidance*> (c))
            return placeTooltip (defaultBounds, c->localAreaToGlobal (avoiding->areaTooltipsAvoid()),
                                 parentArea);

    return defaultBounds;
}
