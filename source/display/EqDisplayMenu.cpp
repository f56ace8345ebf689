// EqDisplay: the band menu of a right-click on a handle (kind, slope, channel, on/off, delete).

#include "display/EqDisplay.h"

#include "engine/WellenschnitzerProcessor.h"

#include <array>

namespace
{
/** Ticks "the n-th of count" for a choice index read as it is stored: anything below the first choice
    ticks the first, anything beyond the last ticks the last, so one entry is always ticked. */
bool isChoice (int index, int n, int count) noexcept
{
    return n == 0 ? index <= 0 : (n == count - 1 ? index >= n : index == n);
}
} // namespace

juce::PopupMenu EqDisplay::createBandMenu (int band) const
{
    const auto& p = processor.bandParams[(size_t) band];
    const auto kind = (int) p.type->load();
    const auto slope = (int) p.slope->load();
    const auto place = (int) p.place->load();
    const auto on = p.on->load() > 0.5f;
    const auto clampedKind = juce::jlimit (0, eq::numBandTypes - 1, kind);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Band " + juce::String (band + 1));

    for (int k = 0; k < eq::numBandTypes; ++k)
        menu.addItem (firstKindItem + k, typeNames[(size_t) k], true, isChoice (kind, k, eq::numBandTypes));

    juce::PopupMenu slopes;

    for (int s = 0; s < eq::numSlopes; ++s)
        slopes.addItem (firstSlopeItem + s, juce::String (eq::kSlopes[(size_t) s]) + " dB/Okt", true,
                        isChoice (slope, s, eq::numSlopes));

    menu.addSubMenu ("Steilheit", slopes, clampedKind == eq::lowCut || clampedKind == eq::highCut);

    juce::PopupMenu places;

    for (int c = 0; c < eq::numPlacements; ++c)
        places.addItem (firstPlaceItem + c, placeNames[(size_t) c], true,
                        isChoice (place, c, eq::numPlacements));

    menu.addSubMenu ("Kanal", places);

    menu.addSeparator();
    menu.addItem (onOffItem, "Aktiv", true, on);
    menu.addItem (listenItem, juce::String::fromUTF8 ("Band abhören"), on, on && getListenedBand() == band);
    menu.addItem (deleteItem, juce::String::fromUTF8 ("Band löschen"));
    return menu;
}

void EqDisplay::showBandMenu (int band)
{
    // A menu is a window of its own, outside the editor that sets the product's look: it takes the
    // display's look explicitly, so it wears the product's colours and font like the combo box menus.
    auto menu = createBandMenu (band);
    menu.setLookAndFeel (&getLookAndFeel());
    bandMenuOpen = true;

    // No tip over the menu: the display's own goes, and any shown now is hidden.
    setTooltip ({});

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* tips = dynamic_cast<juce::TooltipWindow*> (child))
                tips->hideTip();

    // The display may be gone when the menu closes (the editor closed meanwhile): the choice then
    // reaches a safe pointer that has turned null, never a deleted display.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safeThis = juce::Component::SafePointer<EqDisplay> (this), band] (int result)
                        { applyBandMenuResult (safeThis, band, result); });
}

void EqDisplay::applyBandMenuResult (juce::Component::SafePointer<EqDisplay> display, int band, int result)
{
    if (display == nullptr)
        return;

    display->bandMenuOpen = false;

    if (result == 0)
        return;

    // Every change is one complete gesture. The band is the one the menu opened for; it is not checked
    // again, so a choice always lands where the user pointed.
    if (result >= firstKindItem && result < firstKindItem + eq::numBandTypes)
    {
        display->setBandParam (band, "type", (float) (result - firstKindItem));
    }
    else if (result >= firstSlopeItem && result < firstSlopeItem + eq::numSlopes)
    {
        display->setBandParam (band, "slope", (float) (result - firstSlopeItem));
    }
    else if (result >= firstPlaceItem && result < firstPlaceItem + eq::numPlacements)
    {
        display->setBandParam (band, "place", (float) (result - firstPlaceItem));
    }
    else if (result == deleteItem)
    {
        display->bandModel.remove (band);
    }
    else if (result == listenItem)
    {
        display->listenTo (display->getListenedBand() == band ? -1 : band);
    }
    else if (result == onOffItem)
    {
        // Read now, not when the menu opened: the host may have switched the band meanwhile.
        display->bandModel.set (band, "on", display->bandModel.isOn (band) ? 0.0f : 1.0f);
    }

    display->repaint();
}
