#include "editor/KnobSlider.h"

#include <cmath>

namespace
{
// Per key press: {fine, normal, coarse}.
constexpr double octaveSteps[]{ 1.0 / 48.0, 1.0 / 12.0, 1.0 };
constexpr double decibelSteps[]{ 0.01, 0.1, 1.0 };
constexpr double travelSteps[]{ 0.0025, 0.01, 0.1 };
} // namespace

KnobSlider::KnobSlider()
{
    // Keys reach a knob that was clicked; the focus ring shows which one (see the look and feel).
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

double KnobSlider::valueAfterKey (double value, int direction, Step step)
{
    const auto index = (size_t) step;
    const auto sign = direction >= 0 ? 1.0 : -1.0;
    double next = value;

    switch (keyScale)
    {
        case Scale::octaves:
            next = value * std::pow (2.0, sign * octaveSteps[index]);
            break;

        case Scale::decibels:
            // Never below the step the value is kept in, or a fine press would snap back to where it was.
            next = value + sign * juce::jmax (decibelSteps[index], getInterval());
            break;

        case Scale::travel:
            next = proportionOfLengthToValue (
                juce::jlimit (0.0, 1.0, valueToProportionOfLength (value) + sign * travelSteps[index]));
            break;
    }

    return snapValue (juce::jlimit (getMinimum(), getMaximum(), next), notDragging);
}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    auto direction = 0;
    auto step = key.getModifiers().isShiftDown() ? Step::fine : Step::normal;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;
    else if (code == juce::KeyPress::pageUpKey)
        direction = 1, step = Step::coarse;
    else if (code == juce::KeyPress::pageDownKey)
        direction = -1, step = Step::coarse;

    // Other keys, and any with Ctrl, Alt or Cmd, go on to the host.
    if (direction == 0 || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown()
        || key.getModifiers().isCommandDown())
        return false;

    if (!isEnabled())
        return true;

    const auto next = valueAfterKey (getValue(), direction, step);

    if (next != getValue())
    {
        const ScopedDragNotification gesture (*this);
        setValue (next, juce::sendNotificationSync);
    }

    return true;
}

void KnobSlider::focusGained (FocusChangeType) { repaint(); }

void KnobSlider::focusLost (FocusChangeType) { repaint(); }
