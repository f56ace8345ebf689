#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component that draws something its tooltip must not cover (in its own coordinates), such as an info
    box beside the pointer. */
struct TooltipAvoidance
{
    virtual ~TooltipAvoidance() = default;

    /** The area to keep clear, empty for none. */
    virtual juce::Rectangle<int> areaTooltipsAvoid() const = 0;
};

/** Where a tooltip of the given size goes: where the framework would put it (the default bounds), unless
    that covers the area to avoid; then below, above, right of or left of that area, whichever fits the
    parent area first. All in screen coordinates. */
juce::Rectangle<int> placeTooltip (juce::Rectangle<int> defaultBounds, juce::Rectangle<int> avoid,
                                   juce::Rectangle<int> parentArea);

/** The product's dark-blue style for the framework's standard controls: widget colours, the rotary
    knob, the combo box, the fonts of buttons, menus and labels, and the knob's value box below it. */
class ZelvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZelvoLookAndFeel();
    ~ZelvoLookAndFeel() override;

    /** The framework's place, kept clear of what the component under the pointer asks to keep clear. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    /** Bold 13 px for every text button, whatever its height. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Regular 14 px. */
    juce::Font getPopupMenuFont() override;

    /** The closed combo box: a rounded gradient box with a small arrow 16 px from its right edge. */
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    /** Bold 13 px. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** Regular 12.5 px for every label, whatever font the label holds. */
    juce::Font getLabelFont (juce::Label&) override;

    /** The knob: track, warm value arc (from the top for ranges symmetric about 0), body and pointer. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** The value box spans the full width in a strip of at most 20 px below the knob. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    /** The framework's value box, whose text field keeps the keyboard focus once it opens: one click on
        a box is enough to type, also when the window got its focus back only after the click (after a
        menu, or from a window manager that hands focus over late). */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

private:
    /** Gives an opened text field the focus, and again for a moment, until it has it. Its timer is its
        own, so nothing of it outlives the look. */
    struct FieldFocusKeeper : juce::Label::Listener, private juce::Timer
    {
        ~FieldFocusKeeper() override { stopTimer(); }
        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor& field) override;

    private:
        void timerCallback() override;

        juce::Component::SafePointer<juce::TextEditor> watched;
        int stepsLeft = 0;
    };

    FieldFocusKeeper fieldFocusKeeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoLookAndFeel)
};
