#pragma once

#include "display/BandModel.h"
#include "display/ParameterChangeFlag.h"
#include "display/SpectrumAnalyser.h"
#include "display/SpectrumChange.h"
#include "engine/EqDesign.h"
#include "style/ZelvoLookAndFeel.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class WellenschnitzerProcessor;

/** The response display: the summed and per-band response curves over a live spectrum of the signal
    before and after the equaliser, with a handle per band that the user drags, turns and right-clicks.
    It holds no band state of its own: every value is read from the processor's parameters when it is
    needed, and every edit is written back to them as one host gesture per user action.

    The class spans several source files: EqDisplay.cpp (geometry, selection, analyser timer),
    EqDisplayPaint.cpp (the picture, layer by layer), EqDisplayPointer.cpp (mouse and wheel) and
    EqDisplayMenu.cpp (the band menu). */
class EqDisplay : public juce::Component,
                  public juce::SettableTooltipClient,
                  public TooltipAvoidance,
                  private juce::Timer
{
public:
    explicit EqDisplay (WellenschnitzerProcessor& processor);
    ~EqDisplay() override;

    /** Off: every paint draws every layer in place, each clipped to the card, instead of the curves,
        handles and info box from the kept layer (for tests that compare against it). */
    void setKeepsForeground (bool shouldKeep) noexcept
    {
        keepsForeground = shouldKeep;
        foreground.reset();
    }

    /** Whether the last paint drew the curves, handles and info box from the kept layer. */
    bool paintedFromKeptForeground() const noexcept { return lastPaintUsedForeground; }

    /** Stops the own 30 Hz tick: an owner with a frame clock calls timerCallback() itself. */
    void stopOwnTicks() { stopTimer(); }

    /** Called with the new selected band (0..7, or -1 for none) whenever the display changes it. */
    std::function<void (int)> onBandSelected;

    /** The bands: their settings, their writing, and the selection, which the display shares with the
        editor. */
    BandModel& bands() noexcept { return bandModel; }
    const BandModel& bands() const noexcept { return bandModel; }

    /** The selected band, -1 for none. */
    int getSelectedBand() const noexcept { return bandModel.selected().value_or (-1); }

    /** Selects a band (-1 for none); reports a change through onBandSelected and repaints. */
    void setSelectedBand (int band);

    /** The band listened to alone ("Abhören"), -1 for none, as the processor holds it. */
    int getListenedBand() const noexcept;

    /** Listens to a band alone (-1: to none); listening to one band ends listening to any other. */
    void listenTo (int band);

    /** The band whose handle is under the pointer, -1 for none. */
    int getHoveredBand() const noexcept { return hoveredBand; }

    /** The plot rectangle: the bounds less 1 px all round, 40 px at the right and 20 px at the bottom. */
    juce::Rectangle<float> plotArea() const noexcept;

    /** Logarithmic frequency axis: 10 Hz at the plot's left edge, 30 kHz at its right edge. Not clamped. */
    float xForFrequency (float hz) const noexcept;
    float frequencyForX (float x) const noexcept;

    /** Linear gain axis: 0 dB in the middle, +-scaleDb 14 px inside the top and bottom edges. Not clamped. */
    float yForGain (float dB) const noexcept;
    float gainForY (float y) const noexcept;

    /** The vertical half-range in dB of the current "scale" choice. */
    float scaleDb() const noexcept;

    /** Centre of a band's handle; cut, notch and band-pass kinds sit on the 0 dB line. */
    juce::Point<float> nodePosition (int band) const noexcept;

    /** The band whose handle is hit at p, or -1: the nearest used band strictly within 14 px (the
        selected band also at exactly 14 px); ties go to the selected, then to the higher band. */
    int bandAt (juce::Point<float> p) const noexcept;

    /** "250 Hz", "1.50 kHz", "12.5 kHz". */
    static juce::String describeFrequency (float hz);

    /** The nearest note of equal temperament at A4 = 440 Hz: "A4", "C#5". */
    static juce::String describeNote (float hz);

    /** The colour of a band (index taken modulo 8). */
    static juce::Colour bandColour (int band) noexcept;

    /** The text of a band's info box, e.g. "Band 1 · Low Cut · 80 Hz · 24 dB/Okt (aus)"; a band on
        one channel, mid or side names it ("· Mid"). */
    juce::String describeBand (int band) const;

    /** The label on a band's handle: its number, and the channel it works on unless both ("3 M"). */
    juce::String handleLabel (int band) const;

    /** Turns a window of the newest 4096 samples into one smoothed, tilted dB value per plot column. */
    void updateSpectrum (std::vector<float>& samples, std::vector<float>& spectrum);

    /** The smoothed spectra; empty while their direction is not shown. */
    const std::vector<float>& getPreSpectrum() const noexcept { return preAnalyser.getSpectrum(); }
    const std::vector<float>& getPostSpectrum() const noexcept { return postAnalyser.getSpectrum(); }

    /** Writes one band parameter (a plain value: Hz, dB, a choice index, 0 or 1) as a complete host
        gesture: begin, set, end. */
    void setBandParam (int band, const char* suffix, float value);

    /** The hovered band's handle and info box, which its tooltip keeps clear of; empty without one. */
    juce::Rectangle<int> areaTooltipsAvoid() const override;

    /** Highlights the handle under the pointer and sets the tooltip: the gestures over a handle, the
        frequency and gain under the pointer over the empty plot. */
    void mouseMove (const juce::MouseEvent& e) override;

    /** Clears the highlight. */
    void mouseExit (const juce::MouseEvent& e) override;

    /** On a handle: selects its band, then opens the band menu (right-click) or starts a drag, whose
        host gestures stay open until the mouse-up; with the command key (Ctrl) held, the band is listened
        to until the mouse-up. Elsewhere: nothing, the selection stays. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Moves the dragged band relative to where the drag started: frequency and gain, or with option
        held at the mouse-down the dynamic range; shift makes the movement five times finer. */
    void mouseDrag (const juce::MouseEvent& e) override;

    /** Ends the gestures the drag's mouse-down began. */
    void mouseUp (const juce::MouseEvent& e) override;

    /** On a handle: deletes the band. In the empty plot: puts the lowest free band there, a low cut at
        the far left, a high cut at the far right, a bell in between at the gain under the pointer. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Q of the band under the pointer (or of the selected band), with option its dynamic range; with
        Ctrl over a low or high cut's handle, its slope. The wheel is never handed on to the parent. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Keys on the selected band, each press one gesture: Delete or Backspace removes it, left and right
        move its frequency by 1/24 octave, up and down its gain by 0.5 dB (shift: a quarter of that),
        Tab and shift-Tab select the next and previous band in use. Other keys go on to the host. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The border shows the keyboard focus. */
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Draws everything afresh from the parameters, the published dynamic offsets and the spectra; the
        backdrop only while the display paints it itself. */
    void paint (juce::Graphics& g) override;

    /** What the backdrop (background and grid) is drawn from: the size and the "scale" choice. */
    struct BackdropInputs
    {
        int width = 0;
        int height = 0;
        int scaleIndex = 0;
    };

    BackdropInputs getBackdropInputs() const noexcept;

    /** Paints the background and the grid, the layers under the spectra that change only with the
        BackdropInputs, into a context set up as for paint(). */
    void paintBackdrop (juce::Graphics& g) const;

    /** With true, paint() leaves the backdrop out: the parent paints it (see paintBackdrop) before the
        display paints over it. */
    void setBackdropPaintedByParent (bool paintedByParent) noexcept
    {
        backdropPaintedByParent = paintedByParent;
    }

    /** One 30 Hz tick: drains both analyser FIFOs, updates the shown spectra, and repaints when anything
        the picture is drawn from has changed since the previous tick. */
    void timerCallback() override;

    /** Item IDs of the band menu: a kind is firstKindItem + kind, a slope firstSlopeItem + slope index,
        a channel placement firstPlaceItem + placement. */
    static constexpr int firstKindItem = 1;
    static constexpr int firstSlopeItem = 20;
    static constexpr int firstPlaceItem = 30;
    static constexpr int onOffItem = 40;
    static constexpr int deleteItem = 41;
    static constexpr int listenItem = 42;

    /** The band menu as it would open for a band now: kinds, "Steilheit", "Kanal", on/off and delete,
        with the band's current choices ticked. */
    juce::PopupMenu createBandMenu (int band) const;

    /** Opens the band menu at the pointer and returns at once; the choice is applied later through
        applyBandMenuResult. */
    void showBandMenu (int band);

    /** Applies a band menu choice (0: dismissed) to the band the menu was opened for. Does nothing when
        the display has been deleted in the meantime. */
    static void applyBandMenuResult (juce::Component::SafePointer<EqDisplay> display, int band, int result);

    static constexpr int fftOrder = SpectrumAnalyser::fftOrder;
    static constexpr int fftSize = SpectrumAnalyser::fftSize;

private:
    struct BandPicture;
    struct ForegroundLayer;

    eq::BandSettings readSettings (int band) const noexcept { return bandModel.read (band); }
    bool isUsed (int band) const noexcept { return bandModel.isUsed (band); }
    bool isOn (int band) const noexcept { return bandModel.isOn (band); }
    double sampleRateOrDefault() const noexcept;
    juce::RangedAudioParameter* bandParameter (int band, const char* suffix) const
    {
        return bandModel.parameter (band, suffix);
    }

    // Pointer helpers (EqDisplayPointer.cpp).
    void setDragGestures (bool begin);
    void createBandAt (juce::Point<float> p);
    void deleteBand (int band);

    // Repainting only on change (EqDisplay.cpp).
    bool takeDynamicChange() noexcept;
    bool takeSampleRateChange() noexcept;

    // The picture, in the order it is painted (EqDisplayPaint.cpp).
    void paintBackground (juce::Graphics& g) const;
    void paintGrid (juce::Graphics& g) const;
    void paintSpectra (juce::Graphics& g) const;
    void paintSpectrum (juce::Graphics& g, const std::vector<float>& values, juce::Colour fill,
                        juce::Colour line) const;
    void paintForeground (juce::Graphics& g, const BandPicture& bands) const;
    bool canKeepForeground (juce::Graphics& g, float& scale) const;
    bool spectraMeetTheCardsCorners (float scale) const;
    void paintKeptForeground (juce::Graphics& g, const BandPicture& bands, float scale) const;
    float spectraTop() const noexcept;
    bool canRepaintSpectraIn (const std::vector<juce::Rectangle<int>>& areas) const;
    void paintListenedRegion (juce::Graphics& g, const BandPicture& bands) const;
    void paintBandCurves (juce::Graphics& g, const BandPicture& bands) const;
    void paintSummedCurves (juce::Graphics& g, const BandPicture& bands) const;
    void paintHandles (juce::Graphics& g, const BandPicture& bands) const;
    void paintHandle (juce::Graphics& g, const BandPicture& bands, int band) const;
    void paintInfoBox (juce::Graphics& g, const BandPicture& bands) const;
    juce::Rectangle<float> infoBoxBounds (int band, const juce::String& text, const juce::Font& font) const;
    void paintHelp (juce::Graphics& g, const BandPicture& bands) const;
    void paintBorder (juce::Graphics& g) const;
    void clipToCard (juce::Graphics& g) const;
    bool hasRoomForPlot() const noexcept;

    WellenschnitzerProcessor& processor;
    std::atomic<float>* const scaleValue;
    std::atomic<float>* const analyzerValue;

    BandModel bandModel;
    int hoveredBand = -1;
    int dragBand = -1;
    bool dragDynamic = false;
    juce::Point<float> dragStart;
    float dragStartFreq = 0.0f;
    float dragStartGain = 0.0f;
    float dragStartRange = 0.0f;
    bool bandMenuOpen = false;
    bool listeningWhileHeld = false; // a Ctrl-press on a handle listens until the mouse-up
    int listenedBeforeHold = -1;
    int shownListenedBand = -1;
    bool backdropPaintedByParent = false;

    std::vector<float> preSamples;
    std::vector<float> postSamples;
    SpectrumAnalyser preAnalyser;
    SpectrumAnalyser postAnalyser;

    // Where the spectra moved in the last tick, repainted as at most this many rectangles (each one
    // more for the window to paint and send to the screen).
    SpectrumChange spectrumChange;
    static constexpr int maxSpectrumAreas = 16;
    mutable bool lastPaintClippedSpectraToCard = true;

    // What the painting keeps between frames: the bands' curves while they stay the same, and the
    // storage the spectra are drawn from.
    mutable std::shared_ptr<const BandPicture> keptBands;
    mutable std::uint64_t keptBandsGeneration = 0;
    mutable juce::Path spectrumPath;

    // The layers above the spectra (curves, handles, info box, help), painted into an image of the
    // device pixels while everything they show stays the same; see paintKeptForeground.
    mutable std::shared_ptr<ForegroundLayer> foreground;
    bool keepsForeground = true;
    mutable bool lastPaintUsedForeground = false;

    // What the last picture was drawn from, beyond the parameters: compared each tick so that a display
    // at rest does not paint. Never drawn from and never acted upon.
    ParameterChangeFlag parameterChanges;
    std::vector<float> publishedDynamicDb;
    double publishedSampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
