#include "editor/WellenschnitzerEditor.h"

#include "editor/StandaloneTexts.h"

#include "BinaryData.h"
#include "engine/WellenschnitzerProcessor.h"
#include "style/KeyNames.h"
#include "style/Palette.h"
#include "style/ZelvoFont.h"

namespace
{
/** Our literals are UTF-8 ("ö", "·", "⌥"); the framework reads a plain char pointer as ASCII. */
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

constexpr float fadedAlpha = 0.35f;

struct KnobText
{
    const char* caption;
    const char* tooltip;
    KnobSlider::Scale keys;
};

const std::array<KnobText, 7> knobTexts{ {
    { "Frequenz", "Frequenz des Bands", KnobSlider::Scale::octaves },
    { "Gain", "Anhebung oder Absenkung", KnobSlider::Scale::decibels },
    { "Q", "Güte: klein = breit, groß = schmal", KnobSlider::Scale::travel },
    { "Dynamik",
      "Wie weit das Band bei lautem Signal zusätzlich regelt: negativ absenken, positiv anheben. 0 = "
      "statisch",
      KnobSlider::Scale::decibels },
    { "Schwelle", "Ab diesem Pegel im Band greift die Dynamik", KnobSlider::Scale::decibels },
    { "Attack", "Wie schnell die Dynamik zugreift", KnobSlider::Scale::travel },
    { "Release", "Wie schnell sie wieder loslässt", KnobSlider::Scale::travel },
} };

enum KnobIndex : size_t
{
    frequencyKnob = 0,
    gainKnob,
    qKnob,
    rangeKnob,
    thresholdKnob,
    attackKnob,
    releaseKnob
};

/** Joins a row of buttons into one strip: the outer ends stay rounded. */
int connectedEdges (int index, int count)
{
    if (index == 0)
        return juce::Button::ConnectedOnRight;
    if (index == count - 1)
        return juce::Button::ConnectedOnLeft;
    return juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
}

/** Buttons and boxes stay out of the keyboard focus: a click must not leave the space bar or the
    arrow keys with us instead of the host's transport. */
void keepOutOfFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace

//==============================================================================
WellenschnitzerEditor::WellenschnitzerEditor (WellenschnitzerProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processorRef (owner)
    // Given at construction: 7.0.5's URL assignment (setURL) copies an empty block through a null
    // pointer, which the undefined-behaviour sanitizer rightly stops at.
    , websiteLink (juce::String(), juce::URL (JucePlugin_ManufacturerWebsite))
    , display (owner)
    , meter (owner)
{
    setLookAndFeel (&lnf);

    addAndMakeVisible (content);
    content.addAndMakeVisible (display);
    content.paintBackdropOf (display);

    // The address is fixed when the product is built, never taken from a state or the host.
    websiteLink.setTooltip (websiteLink.getURL().getDomain());
    websiteLink.setTitle ("Zelvo Zire Website");
    keepOutOfFocus (websiteLink);
    content.addAndMakeVisible (websiteLink);

    setupToggleRow (analyzerButtons, analyzerLabel, "ANALYZER", "analyzer", analyzerAttachment);
    setupToggleRow (scaleButtons, scaleLabel, "SKALA", "scale", scaleAttachment);
    analyzerButtons[1].setTooltip ("Spektrum vor dem EQ");
    analyzerButtons[2].setTooltip ("Spektrum nach dem EQ");
    analyzerButtons[3].setTooltip ("Vorher grau, nachher blau");

    for (int i = 0; i < numBands; ++i)
    {
        auto& button = bandButtons[(size_t) i];
        button.setButtonText (juce::String (i + 1));
        button.setConnectedEdges (connectedEdges (i, numBands));
        // A band not in use comes back as it was left, not as a fresh bell: the tip says what happens.
        button.setTooltip (
            "Band " + juce::String (i + 1)
            + utf8 (" wählen (ein unbenutztes Band kommt mit seinen letzten Einstellungen zurück)"));
        button.onClick = [this, i] { bandButtonClicked (i); };
        keepOutOfFocus (button);
        content.addAndMakeVisible (button);
    }

    bypassButton.setButtonText ("Aktiv");
    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip (utf8 ("Band ein- oder ausschalten (Bypass), ohne es zu löschen"));
    keepOutOfFocus (bypassButton);
    content.addAndMakeVisible (bypassButton);

    deleteButton.setButtonText (utf8 ("Löschen"));
    deleteButton.setTooltip ("Band entfernen");
    deleteButton.onClick = [this] { deleteClicked(); };
    keepOutOfFocus (deleteButton);
    content.addAndMakeVisible (deleteButton);

    // Lit while the selected band is heard alone; the processor's value is the only record of it.
    listenButton.setButtonText (utf8 ("Abhören"));
    listenButton.setTooltip (utf8 ("Nur den Bereich dieses Bands hören (Strg auf dem Band halten: solange "
                                   "gedrückt)"));
    listenButton.onClick = [this] { listenClicked(); };
    listenButton.setColour (juce::TextButton::buttonOnColourId, zelvo::amber);
    listenButton.setColour (juce::TextButton::textColourOnId, zelvo::inkNavy);
    keepOutOfFocus (listenButton);
    content.addAndMakeVisible (listenButton);

    for (auto* label : { &typeLabel, &slopeLabel, &placeLabel, &keyLabel })
    {
        label->setFont (zelvo::font (12.5f, zelvo::bold));
        label->setJustificationType (juce::Justification::centredLeft);
        content.addAndMakeVisible (*label);
    }

    typeLabel.setText ("Typ", juce::dontSendNotification);
    slopeLabel.setText ("Steilheit", juce::dontSendNotification);
    placeLabel.setText ("Kanal", juce::dontSendNotification);
    keyLabel.setText ("Sidechain", juce::dontSendNotification);

    setupChoices (typeBox, WellenschnitzerProcessor::bandId (0, "type"), "Filtertyp");
    setupChoices (slopeBox, WellenschnitzerProcessor::bandId (0, "slope"),
                  utf8 ("Flankensteilheit für Low Cut und High Cut"));
    setupChoices (placeBox, WellenschnitzerProcessor::bandId (0, "place"),
                  "Auf welchen Kanal das Band wirkt: Stereo, nur links oder rechts, Mitte oder Seiten");
    setupChoices (
        keyBox, WellenschnitzerProcessor::bandId (0, "key"),
        utf8 ("Worauf die Dynamik hört: das Signal des Bands (Intern) oder den Sidechain-Eingang (Extern)"));

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        setupKnob (knobs[i], utf8 (knobTexts[i].caption), utf8 (knobTexts[i].tooltip));
        knobs[i].slider.setKeyScale (knobTexts[i].keys);
    }

    setupKnob (outputKnob, "Ausgang", "Ausgangspegel");
    outputKnob.slider.setKeyScale (KnobSlider::Scale::decibels);
    outputKnob.label.setVisible (false);
    outputKnob.binding.bindTo (processorRef.apvts, "output");

    for (auto& knob : knobs)
        bandControls.push_back (&knob.binding);

    bandControls.push_back (&bypassBinding);
    bandControls.push_back (&typeBinding);
    bandControls.push_back (&slopeBinding);
    bandControls.push_back (&placeBinding);
    bandControls.push_back (&keyBinding);

    content.addAndMakeVisible (meter);

    // The controls change only when they repaint; the display and the meter repaint 30 times a second.
    content.keepChildrenExcept ({ &display, &meter });

    display.onBandSelected = [this] (int band) { selectBand (band); };

    content.sendLookAndFeelChange();

    // Read before any size is set: every resize from here on is kept as the size to reopen at.
    const auto openAt = sizeToOpenAt (processorRef.getEditorSize());

    setResizable (true, true);
    setResizeLimits (minimumWidth, designHeight * 3 / 4, maximumWidth, designHeight * 2);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (openAt.getWidth(), openAt.getHeight());
    keepsSize = true;
    processorRef.setEditorSize (getLocalBounds());

    auto first = -1;

    for (int b = 0; b < numBands && first < 0; ++b)
        if (processorRef.bandParams[(size_t) b].used->load() > 0.5f)
            first = b;

    // The display first, so that its callback attaches the band once; the explicit call then finds
    // the band attached (or, with no band in use, detaches the controls, which the display would not
    // report because its selection does not change).
    display.setSelectedBand (first);
    selectBand (first);

    // One clock for the display, the meter and the check: at rest a wake-up of the message thread
    // costs more than the little each tick then finds to do.
    display.stopOwnTicks();
    meter.stopOwnTicks();
    frameClock.startTimerHz (30);
}

WellenschnitzerEditor::~WellenschnitzerEditor()
{
    frameClock.stopTimer();
    setLookAndFeel (nullptr);

    // Listening belongs to the open editor: a closed one never leaves the output soloed.
    processorRef.setListenedBand (-1);

    // The display goes after the controls it would re-bind through this callback.
    display.onBandSelected = nullptr;
}

//==============================================================================
void WellenschnitzerEditor::setupKnob (Knob& knob, const juce::String& caption, const juce::String& tooltip)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 18);
    slider.setTooltip (tooltip);

    // Until a parameter is first bound there is no value to show; the slider's own range would read
    // "0.0000000". Binding replaces this with the parameter's text, and that stays after unbinding.
    slider.textFromValueFunction = [] (double) { return juce::String(); };
    slider.updateText();

    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi,
                                2.75f * juce::MathConstants<float>::pi, true);
    content.addAndMakeVisible (slider);

    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (zelvo::font (13.0f, zelvo::bold));
    content.addAndMakeVisible (knob.label);
}

void WellenschnitzerEditor::setupChoices (juce::ComboBox& box, const juce::String& parameterID,
                                          const juce::String& tooltip)
{
    if (auto* parameter = processorRef.apvts.getParameter (parameterID))
    {
        auto id = 1;

        for (auto& text : parameter->getAllValueStrings())
            box.addItem (text, id++);
    }

    box.setTooltip (tooltip);
    keepOutOfFocus (box);
    content.addAndMakeVisible (box);
}

void WellenschnitzerEditor::setupToggleRow (std::array<juce::TextButton, 4>& buttons, juce::Label& label,
                                            const char* caption, const char* parameterID,
                                            std::unique_ptr<juce::ParameterAttachment>& attachment)
{
    label.setText (caption, juce::dontSendNotification);
    label.setFont (zelvo::font (12.0f, zelvo::bold).withExtraKerningFactor (0.3f));
    label.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (label);

    auto* parameter = processorRef.apvts.getParameter (parameterID);
    jassert (parameter != nullptr);

    // The lit button comes only from the parameter, so automation and loaded states show at once.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&buttons] (float value)
        {
            const auto index = juce::roundToInt (value);

            for (size_t j = 0; j < buttons.size(); ++j)
                buttons[j].setToggleState ((int) j == index, juce::dontSendNotification);
        },
        nullptr);

    const auto texts = parameter->getAllValueStrings();

    for (int j = 0; j < (int) buttons.size(); ++j)
    {
        auto& button = buttons[(size_t) j];
        button.setButtonText (j < texts.size() ? texts[j] : juce::String());
        button.setConnectedEdges (connectedEdges (j, (int) buttons.size()));
        button.onClick = [&attachment, j] { attachment->setValueAsCompleteGesture ((float) j); };
        keepOutOfFocus (button);
        content.addAndMakeVisible (button);
    }

    attachment->sendInitialUpdate();
}

//==============================================================================
void WellenschnitzerEditor::paint (juce::Graphics&) {}

juce::Rectangle<int> WellenschnitzerEditor::sizeToOpenAt (juce::Rectangle<int> stored)
{
    // A size from elsewhere (an edited state, another version) is taken by its width, within the limits
    // and at the window's aspect ratio; none at all, or one far off, opens at the design size.
    if (stored.getWidth() < minimumWidth || stored.getWidth() > maximumWidth)
        return { designWidth, designHeight };

    const auto width = stored.getWidth();
    return { width, juce::roundToInt ((double) width * designHeight / designWidth) };
}

void WellenschnitzerEditor::parentHierarchyChanged()
{
    // The standalone window puts the editor into its content before the content into itself: the window
    // is there once the message loop comes round again.
    if (standaloneWindowHook() && getParentComponent() != nullptr)
        juce::MessageManager::callAsync (
            [safeThis = juce::Component::SafePointer<WellenschnitzerEditor> (this)]
            {
                if (safeThis != nullptr && standaloneWindowHook())
                    standaloneWindowHook() (*safeThis);
            });
}

void WellenschnitzerEditor::resized()
{
    if (keepsSize)
        processorRef.setEditorSize (getLocalBounds());

    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    websiteLink.setBounds (18, 8, 330, 92);
    analyzerLabel.setBounds (646, 12, 86, 28);
    scaleLabel.setBounds (646, 46, 86, 28);

    for (int i = 0; i < 4; ++i)
    {
        analyzerButtons[(size_t) i].setBounds (738 + 86 * i, 12, 86, 28);
        scaleButtons[(size_t) i].setBounds (738 + 86 * i, 46, 86, 28);
    }

    display.setBounds (16, 112, 1068, 392);
    content.displayArea = display.getBounds();

    content.bandPanel = { 16, 514, 296, 232 };
    content.knobPanel = { 320, 514, 640, 232 };
    content.outputPanel = { 968, 514, 116, 232 };

    for (int i = 0; i < numBands; ++i)
        bandButtons[(size_t) i].setBounds (30 + 33 * i, 546, 33, 28);

    bypassButton.setBounds (30, 584, 84, 26);
    listenButton.setBounds (120, 584, 90, 26);
    deleteButton.setBounds (216, 584, 78, 26);
    typeLabel.setBounds (30, 624, 72, 28);
    slopeLabel.setBounds (30, 660, 72, 28);
    placeLabel.setBounds (30, 696, 72, 28);
    typeBox.setBounds (106, 624, 188, 28);
    slopeBox.setBounds (106, 660, 188, 28);
    placeBox.setBounds (106, 696, 188, 28);

    const auto& knobPanel = content.knobPanel;
    const auto column = (knobPanel.getWidth() - 20) / (int) knobs.size();

    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        const auto x0 = knobPanel.getX() + column * i;
        knobs[(size_t) i].label.setBounds (x0 + 10, 544, column, 18);
        knobs[(size_t) i].slider.setBounds (x0 + 16, 564, column - 12, 118);
    }

    content.dynamicsX = knobPanel.getX() + 3 * column + 22;

    // Under the dynamics knobs, whose detector it feeds, above the status line.
    keyLabel.setBounds (content.dynamicsX + 8, 686, 80, 26);
    keyBox.setBounds (content.dynamicsX + 92, 686, 150, 26);

    outputKnob.slider.setBounds (content.outputPanel.getX() + 8, 564, 72, 118);
    meter.setBounds (content.outputPanel.getRight() - 30, 548, 16, 182);
}

//==============================================================================
void WellenschnitzerEditor::bandButtonClicked (int band)
{
    // A band switched back into use keeps everything else it held, unlike one placed on the curve.
    display.bands().bringBack (band);
    display.setSelectedBand (band);
}

void WellenschnitzerEditor::deleteClicked()
{
    if (const auto band = display.bands().selected())
        display.bands().remove (*band);
}

void WellenschnitzerEditor::listenClicked()
{
    const auto band = display.getSelectedBand();

    if (band < 0)
        return;

    display.listenTo (display.getListenedBand() == band ? -1 : band);
    updateEnablement();
}

//==============================================================================
void WellenschnitzerEditor::selectBand (int band)
{
    if (boundBand == band)
        return;

    boundBand = band;

    // A key meant for the band that was shown must not move the one shown now: the focus leaves the
    // band knobs for the display, whose keys act on the selected band.
    for (auto& knob : knobs)
        if (knob.slider.hasKeyboardFocus (true))
            display.grabKeyboardFocus();

    // Every binding goes before any is made: no control is bound to two bands at once.
    for (auto* control : bandControls)
        control->bindToBand (processorRef.apvts, -1);

    if (band >= 0)
        for (auto* control : bandControls)
            control->bindToBand (processorRef.apvts, band);

    enablementKey = {};
    updateEnablement();
}

void WellenschnitzerEditor::timerCallback() { updateEnablement(); }

void WellenschnitzerEditor::frameTick()
{
    display.timerCallback();
    meter.timerCallback();

    if (frameCount++ % 2 == 0)
        timerCallback();
}

void WellenschnitzerEditor::updateEnablement()
{
    const auto& params = processorRef.bandParams;
    const auto& model = display.bands();
    const auto isUsed = [&model] (int band) { return model.isUsed (band); };

    const auto selected = display.getSelectedBand();
    const auto band = selected >= 0 && selected < numBands && isUsed (selected) ? selected : -1;

    if (boundBand != band)
    {
        selectBand (band);
        return;
    }

    auto kind = 0;
    auto active = false;
    auto steep = true;

    if (band >= 0)
    {
        const auto& p = params[(size_t) band];
        kind = model.kindOf (band);
        active = model.isUsed (band) && model.isOn (band);
        steep = (int) p.slope->load() > 0;
    }

    auto usedMask = 0;

    for (int j = 0; j < numBands; ++j)
        if (isUsed (j))
            usedMask |= 1 << j;

    // A band deleted or switched off is no longer listened to; the audio has stopped hearing it already.
    auto listened = display.getListenedBand();
    if (listened >= 0 && !(isUsed (listened) && model.isOn (listened)))
    {
        display.listenTo (-1);
        listened = -1;
    }

    // At rest this is all the poll does: a few loads and one short comparison.
    auto key = juce::String (band) + ":" + juce::String (usedMask) + ":" + juce::String (listened);

    if (band >= 0)
        key << ":" << kind << (active ? "a" : "-") << (steep ? "s" : "-");

    if (key == enablementKey)
        return;

    enablementKey = key;

    const auto has = band >= 0;
    const auto isCut = BandModel::isCut (kind);
    const auto hasGain = BandModel::hasGain (kind);

    const auto enable = [] (juce::Component& c, bool enabled)
    {
        c.setEnabled (enabled);
        c.setAlpha (enabled ? 1.0f : fadedAlpha);
    };

    enable (bypassButton, has);
    enable (deleteButton, has);
    enable (listenButton, has && active);
    listenButton.setToggleState (has && listened == band, juce::dontSendNotification);
    enable (typeBox, has);
    enable (placeBox, has);
    enable (slopeBox, has && isCut);
    enable (knobs[frequencyKnob].slider, has);
    enable (knobs[gainKnob].slider, has && hasGain);
    enable (knobs[qKnob].slider, has && (!isCut || steep));

    for (auto i : { rangeKnob, thresholdKnob, attackKnob, releaseKnob })
        enable (knobs[(size_t) i].slider, has && hasGain);

    enable (keyBox, has && hasGain);
    keyLabel.setAlpha (keyBox.getAlpha());

    for (auto& knob : knobs)
        knob.label.setAlpha (knob.slider.getAlpha());

    for (int j = 0; j < numBands; ++j)
    {
        auto& button = bandButtons[(size_t) j];
        const auto colour = EqDisplay::bandColour (j);
        const auto inUse = (usedMask & (1 << j)) != 0;

        button.setColour (juce::TextButton::buttonColourId,
                          inUse ? colour.withAlpha ((juce::uint8) 0x59) : juce::Colour (0x14ffffff));
        button.setColour (juce::TextButton::buttonOnColourId, colour);
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff061430));
        button.setColour (juce::TextButton::textColourOffId,
                          inUse ? juce::Colour (0xffffffff) : juce::Colour (0xffa9bbd6));
        button.setToggleState (j == band, juce::dontSendNotification);

        // The band heard alone is the one white button in the row.
        if (j == listened)
        {
            button.setColour (juce::TextButton::buttonColourId, zelvo::white);
            button.setColour (juce::TextButton::buttonOnColourId, zelvo::white);
            button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff061430));
        }
    }

    if (has)
    {
        content.accentColour = EqDisplay::bandColour (band);
        content.bandLine = "Band " + juce::String (band + 1) + (active ? "" : utf8 (" · ausgeschaltet"))
                           + utf8 (" · Ziehen im Bild: Frequenz/Gain · Mausrad: Q · ")
                           + zelvo::optionKeyName() + " ziehen: Dynamik";
    }
    else
    {
        content.accentColour = juce::Colour (0xff1d3b66);
        content.bandLine = {};
    }

    // Listening leads the line: "Abhören: Band 2 · …" for the selected band, else before its line.
    if (listened == band && has)
        content.bandLine = utf8 ("Abhören: ") + content.bandLine;
    else if (listened >= 0)
        content.bandLine = utf8 ("Abhören: Band ") + juce::String (listened + 1)
                           + (has ? utf8 (" · ") + content.bandLine : juce::String());

    content.repaint();
}
