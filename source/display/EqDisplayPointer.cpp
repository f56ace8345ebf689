// EqDisplay: editing with the pointer. Every edit goes to the parameters as one host gesture per user
// action, so that a host records automation and undo step by step; band values are read from the
// parameters when an action starts and never kept.

#include "display/EqDisplay.h"

#include "display/EqDisplayHelpers.h"
#include "engine/WellenschnitzerProcessor.h"
#include "style/KeyNames.h"

#include <cmath>

using eq_display_helpers::separator;

namespace
{
constexpr float fineFactor = 0.2f;
constexpr float wheelQExponent = 1.5f;
constexpr float wheelRangeStepDb = 12.0f;
constexpr float lowCutBelow = 30.0f;
constexpr float highCutAbove = 15000.0f;
constexpr float newBellQ = 1.0f;
constexpr float newCutQ = 0.707f;
constexpr float keyOctaves = 1.0f / 24.0f;
constexpr float keyGainDb = 0.5f;
constexpr float keyFineFactor = 0.25f;
} // namespace

//==============================================================================
void EqDisplay::setBandParam (int band, const char* suffix, float value)
{
    bandModel.set (band, suffix, value);
}

void EqDisplay::setDragGestures (bool begin)
{
    // dragBand and dragDynamic stay fixed from mouse-down to mouse-up, so the end reaches exactly the
    // parameters the begin reached.
    auto gesture = [this, begin] (const char* suffix)
    {
        if (begin)
            bandModel.beginGesture (dragBand, suffix);
        else
            bandModel.endGesture (dragBand, suffix);
    };

    if (dragDynamic)
    {
        gesture ("range");
    }
    else
    {
        gesture ("freq");
        gesture ("gain");
    }
}

//==============================================================================
void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = bandAt (e.position);

    if (hit != hoveredBand)
    {
        hoveredBand = hit;
        repaint();
    }

    const auto plot = plotArea();
    const auto x = e.position.x;
    const auto y = e.position.y;

    // While the band menu is open the menu speaks for itself.
    if (bandMenuOpen)
        setTooltip ({});
    else if (hit >= 0)
        setTooltip ("Ziehen: Frequenz/Gain" + separator + zelvo::optionKeyName() + " ziehen: Dynamik"
                    + separator + "Mausrad: Q" + separator + juce::String::fromUTF8 ("Doppelklick: löschen"));
    else if (x >= plot.getX() && y >= plot.getY() && x < plot.getRight() && y < plot.getBottom())
    {
        const auto freq = frequencyForX (x);

        // With every band in use a double-click places none: the tip says so instead of inviting one.
        setTooltip (describeFrequency (freq) + separator + describeNote (freq) + separator
                    + juce::String (gainForY (y), 1) + " dB" + separator
                    + (bandModel.firstFree().has_value()
                           ? juce::String ("Doppelklick: Band setzen")
                           : juce::String::fromUTF8 ("Alle acht Bänder belegt")));
    }
    else
        setTooltip ({});
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    // Leaving without a highlight changes nothing that is drawn.
    if (hoveredBand < 0)
        return;

    hoveredBand = -1;
    repaint();
}

//==============================================================================
void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = bandAt (e.position);

    // Empty space: the selection stays, as in any editor where a stray click must not lose the band.
    if (hit < 0)
    {
        dragBand = -1;
        return;
    }

    setSelectedBand (hit);

    if (e.mods.isPopupMenu())
    {
        showBandMenu (hit);
        return;
    }

    // Ctrl held: the band is heard alone while the button is down, and the drag sweeps it as usual.
    if (e.mods.isCommandDown())
    {
        listeningWhileHeld = true;
        listenedBeforeHold = getListenedBand();
        listenTo (hit);
    }

    const auto& p = processor.bandParams[(size_t) hit];
    dragBand = hit;
    dragDynamic = e.mods.isAltDown();
    dragStart = e.position;
    dragStartFreq = p.freq->load();
    dragStartGain = p.gain->load();
    dragStartRange = p.range->load();

    // Also a kind without a gain opens the gain gesture: the kind may change during the drag.
    setDragGestures (true);
}

void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;

    // Shift rescales the whole movement since the mouse-down, so the handle jumps when it is pressed or
    // released; the drag stays relative, so a handle held at the plot's edge does not jump at the start.
    const auto fine = e.mods.isShiftDown() ? fineFactor : 1.0f;
    const auto dy = (e.position.y - dragStart.y) * fine;
    const auto kind = (int) processor.bandParams[(size_t) dragBand].type->load();
    const auto gainMove = gainForY (yForGain (0.0f) + dy);
    auto& m = bandModel;

    if (dragDynamic)
    {
        if (BandModel::hasGain (kind))
            m.setWithinGesture (dragBand, "range", m.limit (dragBand, "range", dragStartRange + gainMove));
    }
    else
    {
        const auto x = xForFrequency (dragStartFreq) + (e.position.x - dragStart.x) * fine;
        m.setWithinGesture (dragBand, "freq", m.limit (dragBand, "freq", frequencyForX (x)));

        if (BandModel::hasGain (kind))
            m.setWithinGesture (dragBand, "gain", m.limit (dragBand, "gain", dragStartGain + gainMove));
    }

    repaint();
}

void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    if (listeningWhileHeld)
    {
        listeningWhileHeld = false;
        listenTo (listenedBeforeHold);
    }

    if (dragBand < 0)
        return;

    setDragGestures (false);
    dragBand = -1;
    repaint();
}

//==============================================================================
void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Both clicks' mouse-downs and mouse-ups came first: on a handle the band is selected already.
    const auto hit = bandAt (e.position);

    if (hit >= 0)
        deleteBand (hit);
    else if (plotArea().contains (e.position))
        createBandAt (e.position);
}

void EqDisplay::deleteBand (int band)
{
    bandModel.remove (band);
    hoveredBand = -1;
    dragBand = -1;
    repaint();
}

void EqDisplay::createBandAt (juce::Point<float> p)
{
    const auto slot = bandModel.firstFree();

    if (!slot.has_value())
        return;

    const auto freq = bandModel.limit (*slot, "freq", frequencyForX (p.x));
    const auto kind = freq < lowCutBelow ? eq::lowCut : (freq > highCutAbove ? eq::highCut : eq::bell);
    const auto isBell = kind == eq::bell;

    // A bell starts on the gain under the pointer to a tenth of a dB, the step a user reads in the box.
    const auto gain =
        isBell ? std::round (bandModel.limit (*slot, "gain", gainForY (p.y)) * 10.0f) / 10.0f : 0.0f;

    bandModel.place (*slot, { kind, freq, gain, isBell ? newBellQ : newCutQ });
    setSelectedBand (*slot);
}

//==============================================================================
void EqDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Never handed on to the parent, even when nothing changes: a wheel that scrolls the host's window
    // as soon as the pointer slips off a handle would be a trap.
    auto band = bandAt (e.position);

    if (band < 0)
        band = getSelectedBand();

    if (band < 0 || band >= numBands || !isUsed (band))
        return;

    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const auto alt = e.mods.isAltDown();

    // Ctrl over a cut's own handle steps its slope, one choice per wheel step.
    if (e.mods.isCtrlDown() && band == bandAt (e.position) && BandModel::isCut (bandModel.kindOf (band)))
    {
        if (delta != 0.0f)
        {
            const auto slope = juce::jlimit (0, eq::numSlopes - 1, (int) bandModel.value (band, "slope"));
            const auto next = juce::jlimit (0, eq::numSlopes - 1, slope + (delta > 0.0f ? 1 : -1));

            if (next != slope)
                bandModel.set (band, "slope", (float) next);
        }

        repaint();
        return;
    }

    auto* parameter = bandParameter (band, alt ? "range" : "q");

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();

    // The current value is read only now, inside the gesture.
    const auto& p = processor.bandParams[(size_t) band];
    const auto current = (alt ? p.range : p.q)->load();
    const auto next = alt ? bandModel.limit (band, "range", current + delta * wheelRangeStepDb)
                          : bandModel.limit (band, "q", current * std::exp (delta * wheelQExponent));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (next));
    parameter->endChangeGesture();

    repaint();
}

//==============================================================================
bool EqDisplay::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if (code == juce::KeyPress::tabKey && !mods.isCtrlDown() && !mods.isAltDown())
    {
        const auto current = bandModel.selected();
        const auto from = current.has_value() && isUsed (*current) ? current : std::nullopt;

        if (const auto next = bandModel.nextUsed (from, mods.isShiftDown() ? -1 : 1))
            setSelectedBand (*next);

        return true;
    }

    // The rest acts on the selected band; without one, or with Ctrl, Alt or Cmd, the host has the key.
    const auto selected = bandModel.selected();

    if (!selected.has_value() || !isUsed (*selected) || mods.isCtrlDown() || mods.isAltDown()
        || mods.isCommandDown())
        return false;

    const auto band = *selected;
    const auto fine = mods.isShiftDown() ? keyFineFactor : 1.0f;

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        deleteBand (band);
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto octaves = (code == juce::KeyPress::rightKey ? keyOctaves : -keyOctaves) * fine;
        const auto freq = bandModel.value (band, "freq") * std::pow (2.0f, octaves);
        bandModel.set (band, "freq", bandModel.limit (band, "freq", freq));
        repaint();
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // Kinds without a gain keep the key: it would otherwise scroll the host's window.
        if (BandModel::hasGain (bandModel.kindOf (band)))
        {
            const auto step = (code == juce::KeyPress::upKey ? keyGainDb : -keyGainDb) * fine;
            bandModel.set (band, "gain",
                           bandModel.limit (band, "gain", bandModel.value (band, "gain") + step));
            repaint();
        }

        return true;
    }

    return false;
}

void EqDisplay::focusGained (FocusChangeType) { repaint(); }

void EqDisplay::focusLost (FocusChangeType) { repaint(); }
