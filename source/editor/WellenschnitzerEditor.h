#pragma once

#include "display/EqDisplay.h"
#include "editor/ControlBinding.h"
#include "editor/KnobSlider.h"
#include "style/OutputMeter.h"
#include "style/ZelvoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class WellenschnitzerProcessor;

/** The plug-in window: header, analyser and scale rows, the response display, and the band, knob and
    output panels. Everything lives in one content component laid out on a 1100 x 760 canvas and scaled
    as one picture to the window. */
class WellenschnitzerEditor : public juce::AudioProcessorEditor, public juce::Timer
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

    /** The 15 Hz poll: brings enablement, band buttons and the status line up to date. */
    void timerCallback() override;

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
        and the display's backdrop under them all.

        All of that changes only with the size and a few texts and colours, so it is painted once into
        an image of the window's pixels and copied from there on every paint that can take it pixel for
        pixel: one in the software renderer whose pixels are the window's, which is how the window and
        the tests paint. Any other context (a scaled one, a snapshot) gets the layers painted afresh.

        The controls are kept in the picture too: they change only when they repaint, and then only
        their own pixels are painted again. The children that move at their own pace (the display,
        the meter) are painted over the picture as ever. */
    class Content : public juce::Component
    {
    public:
        Content();

        /** Background, top strip, badge, wordmark, title, panels, captions, the status line and the
            display's backdrop, from the kept image where it can be copied. */
        void paint (juce::Graphics& g) override;

        /** Ends a paint: the kept controls are painted by the framework again until the next one. */
        void paintOverChildren (juce::Graphics& g) override;

        /** The colours come from the palette, not from the look; a new look still paints afresh. */
        void lookAndFeelChanged() override;

        /** Keeps every child but the given ones in the picture, from now on. While a kept child
            overlaps one that is not, the framework paints them all. */
        void keepChildrenExcept (std::initializer_list<juce::Component*> live);

        /** Takes over painting the display's backdrop, under the layers of its own that it keeps. */
        void paintBackdropOf (EqDisplay& display);

        /** Off: every paint paints every layer (for tests that compare against it or record it). */
        void setKeepsBackdrop (bool keep);

        /** A piece of the kept picture: its pixels and where they go, in the parent's pixels. */
        struct KeptPiece
        {
            juce::Point<int> origin;
            juce::Image image;
        };

        /** The kept picture; empty until a paint could use it, after any input of it changed until
            the next such paint, and while nothing of it would show. */
        const std::vector<KeptPiece>& getKeptBackdrop() const noexcept { return kept; }

        std::unique_ptr<juce::Drawable> badge;
        juce::Rectangle<int> bandPanel;
        juce::Rectangle<int> knobPanel;
        juce::Rectangle<int> outputPanel;
        juce::Rectangle<int> displayArea; // where the display paints its own opaque background
        int dynamicsX = 0;
        juce::String bandLine;
        juce::Colour accentColour{ 0x00000000 };

    private:
        class ChildHook;

        /** A kept child as it was painted into the picture. */
        struct KeptChild
        {
            juce::Component* component = nullptr;
            juce::Rectangle<int> bounds;
            bool visible = false;
            float alpha = 1.0f;

            bool operator== (const KeptChild& other) const noexcept
            {
                return component == other.component && bounds == other.bounds && visible == other.visible
                       && alpha == other.alpha;
            }
        };

        /** Everything the kept picture is drawn from. */
        struct BackdropInputs
        {
            std::vector<KeptChild> children;
            juce::Rectangle<int> bounds;
            juce::AffineTransform transform;
            juce::Rectangle<int> bandPanel, knobPanel, outputPanel, displayArea;
            int dynamicsX = 0;
            juce::String bandLine;
            juce::Colour accentColour;
            juce::Rectangle<int> displayBounds;
            EqDisplay::BackdropInputs display;

            bool operator== (const BackdropInputs& other) const;
            bool operator!= (const BackdropInputs& other) const { return !operator== (other); }
        };

        BackdropInputs getBackdropInputs() const;
        bool canCopyPixels (juce::Graphics& g) const;
        void keepBackdrop (const BackdropInputs& inputs);
        void keepPieces (const juce::Image& picture);
        bool repaintChangedChildren (const std::vector<juce::Component*>& changedNow);
        void childChanged (juce::Component& child);
        bool isHolding (const juce::Component& child) const noexcept;
        void paintAsTheWindowWould (juce::Graphics& g, const std::vector<juce::Component*>& children) const;
        void paintKeptChild (juce::Graphics& g, juce::Component& child) const;
        juce::Rectangle<int> pixelArea (const juce::Component& child) const;
        void forgetKept();
        void paintLayers (juce::Graphics& g) const;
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
        bool keepsBackdrop = true;
        std::vector<KeptPiece> kept;
        juce::Image keptWithoutAlpha;
        juce::RectangleList<int> keptOpaque;
        BackdropInputs keptInputs;
        bool hasKept = false;

        std::vector<std::pair<juce::Component::SafePointer<juce::Component>, ChildHook*>> hooks;
        std::vector<juce::Component*> changedChildren;
        bool holdingChildren = false; // between our paint and the end of our children's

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WellenschnitzerEditor)
};
