#pragma once

#include "display/EqDisplay.h"
#include "editor/ControlBinding.h"
#include "editor/KeptPicture.h"
#include "editor/KnobSlider.h"
#include "style/OutputMeter.h"
#include "style/ZelvoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class WellenschnitzerProcessor;

/** The plug-in window: header, analyser and scale rows, the response display, and the band, knob and
    output panels. Everything lives in one content component laid out on a 1100 x 760 canvas and scaled
    as one picture to the window. */
class WellenschnitzerEditor : public juce::AudioProcessorEditor
{
public:
    explicit WellenschnitzerEditor (WellenschnitzerProcessor& owner);
    ~WellenschnitzerEditor() override;

    /** Draws nothing: the content covers the whole window. */
    void paint (juce::Graphics& g) override;

    /** In the standalone app, lets the app adapt the window around the editor once it is in it. */
    void parentHierarchyChanged() override;

    /** Scales the content to the window; no control ever moves on the design canvas. */
    void resized() override;

    /** The 15 Hz check: brings enablement, band buttons and the status line up to date. */
    void timerCallback();

    /** One tick of the 30 Hz frame clock: the display's tick, the meter's, and the check on every
        other frame. One clock wakes the message thread once per frame for all three. */
    void frameTick();

    /** A rotary control with its caption and its binding to a parameter: a band knob names the suffix
        of its band parameter and is re-bound to another band in one call. */
    struct Knob
    {
        Knob (const char* bandSuffix = nullptr)
            : binding (slider, bandSuffix)
        {
        }

        KnobSlider slider;
        juce::Label label;
        SliderBinding binding;
    };

    /** The parent of every control; paints the header, the panels, the accent bar and the status line,
        and the display's backdrop under them all. Kept as a picture (see KeptPicture) with every
        control in it; the display and the meter are painted over it on every frame. */
    class Content : public juce::Component
    {
    public:
        Content();

        /** Background, top strip, badge, wordmark, title, panels, captions, the status line and the
            display's backdrop. */
        void paint (juce::Graphics& g) override;

        /** The colours come from the palette, not from the look; a new look still paints afresh. */
        void lookAndFeelChanged() override;

        /** Keeps every child but the given ones in the picture, from now on. */
        void keepChildrenExcept (std::vector<juce::Component*> live);

        /** Takes over painting the display's backdrop, under the layers of its own that it keeps. */
        void paintBackdropOf (EqDisplay& display);

        /** Off: every paint paints every layer (for tests that compare against it or record it). */
        void setKeepsBackdrop (bool keep);

        /** The kept picture, or null when something else paints the content (setBufferedToImage). */
        KeptPicture* getKeptPicture() const noexcept;

        /** The kept picture's pieces; empty while nothing is kept. */
        const std::vector<KeptPicture::Piece>& getKeptBackdrop() const noexcept;

        std::unique_ptr<juce::Drawable> badge;
        juce::Rectangle<int> bandPanel;
        juce::Rectangle<int> knobPanel;
        juce::Rectangle<int> outputPanel;
        juce::Rectangle<int> displayArea; // where the display paints its own opaque background
        int dynamicsX = 0;
        juce::String bandLine;
        juce::Colour accentColour{ 0x00000000 };

    private:
        /** Everything our own paint is drawn from beyond the size, as text the picture compares. */
        juce::String describeInputs() const;

        void paintDisplayBackdrop (juce::Graphics& g) const;
        void paintBackground (juce::Graphics& g) const;
        void paintBadge (juce::Graphics& g) const;
        void paintWordmark (juce::Graphics& g) const;
        void paintTitle (juce::Graphics& g) const;
        void paintSubtitle (juce::Graphics& g) const;
        void paintPanels (juce::Graphics& g) const;
        void paintCaptions (juce::Graphics& g) const;
        void paintSeparator (juce::Graphics& g) const;
        void paintStatusLine (juce::Graphics& g) const;

        juce::Component::SafePointer<EqDisplay> display;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    /** The design canvas that the content is laid out on. */
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 760;
    static constexpr int minimumWidth = designWidth * 3 / 4;
    static constexpr int maximumWidth = designWidth * 2;

    /** The size to open at for a stored size: within the limits at the design's aspect ratio, else the
        design size. */
    static juce::Rectangle<int> sizeToOpenAt (juce::Rectangle<int> stored);

private:
    friend struct EditorProbe; // the tests look inside

    void setupKnob (Knob& knob, const juce::String& caption, const juce::String& tooltip);
    void setupChoices (juce::ComboBox& box, const juce::String& parameterID, const juce::String& tooltip);
    void setupToggleRow (std::array<juce::TextButton, 4>& buttons, juce::Label& label, const char* caption,
                         const char* parameterID, std::unique_ptr<juce::ParameterAttachment>& attachment);

    /** Attaches the band controls to a band (0..7) or detaches them (-1). */
    void selectBand (int band);

    /** Reconciles the controls with the display's selection and the band parameters; does nothing when
        none of its inputs changed since the last call. */
    void updateEnablement();

    void bandButtonClicked (int band);
    void deleteClicked();
    void listenClicked();

    WellenschnitzerProcessor& processorRef;
    ZelvoLookAndFeel lnf;
    Content content;
    juce::TooltipWindow tooltipWindow{ this, 600 };
    juce::HyperlinkButton websiteLink;
    EqDisplay display;
    juce::Label analyzerLabel;
    juce::Label scaleLabel;
    std::array<juce::TextButton, 4> analyzerButtons;
    std::array<juce::TextButton, 4> scaleButtons;
    std::unique_ptr<juce::ParameterAttachment> analyzerAttachment;
    std::unique_ptr<juce::ParameterAttachment> scaleAttachment;
    std::array<juce::TextButton, 8> bandButtons;
    juce::TextButton bypassButton;
    juce::TextButton deleteButton;
    juce::TextButton listenButton;
    juce::ComboBox typeBox;
    juce::ComboBox slopeBox;
    juce::ComboBox placeBox;
    juce::ComboBox keyBox;
    juce::Label typeLabel;
    juce::Label slopeLabel;
    juce::Label placeLabel;
    juce::Label keyLabel;
    ButtonBinding bypassBinding{ bypassButton, "on" };
    ComboBoxBinding typeBinding{ typeBox, "type" };
    ComboBoxBinding slopeBinding{ slopeBox, "slope" };
    ComboBoxBinding placeBinding{ placeBox, "place" };
    ComboBoxBinding keyBinding{ keyBox, "key" };
    std::array<Knob, 7> knobs{
        { { "freq" }, { "gain" }, { "q" }, { "range" }, { "thresh" }, { "attack" }, { "release" } }
    };
    Knob outputKnob;
    OutputMeter meter;

    /** Every control that follows the selected band, in the order they are bound; a new band control
        joins with one line in the constructor. */
    std::vector<BandBound*> bandControls;

    /** The band the controls are bound to, -1 for none; empty until they are first bound. */
    std::optional<int> boundBand;
    bool keepsSize = false; // off while the constructor sets the first size
    juce::String enablementKey;

    struct FrameClock : juce::Timer
    {
        explicit FrameClock (WellenschnitzerEditor& e)
            : editor (e)
        {
        }

        void timerCallback() override { editor.frameTick(); }

        WellenschnitzerEditor& editor;
    };

    FrameClock frameClock{ *this };
    unsigned frameCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WellenschnitzerEditor)
};
