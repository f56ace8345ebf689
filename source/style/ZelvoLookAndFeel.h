#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's dark-blue style for the framework's standard controls: widget colours, the rotary
    knob, the combo box, the fonts of buttons, menus and labels, and the knob's value box below it. */
class ZelvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZelvoLookAndFeel();
    ~ZelvoLookAndFeel() override;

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
    /** Gives an opened text field the focus, and again for a moment, until it has it. */
    struct FieldFocusKeeper : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor& field) override;
    };

    FieldFocusKeeper fieldFocusKeeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoLookAndFeel)
};
