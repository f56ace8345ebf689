/*
 * Checks the band's context menu in two halves: what the menu offers for a band's current state,
 * and what a chosen ID does to the parameters. The first half builds the menu without opening it
 * and copies its items into a plain tree that can be compared. The second half feeds IDs straight
 * into the display's static result handler and watches the processor's parameters and the recorded
 * gestures. The IDs tie the halves together, so renumbering an item has to be done in the expected
 * order, the ticks and the result table alike. The last tests cover the lifetime of the display
 * while a menu is open or its answer still pending.
 */
#include "PointerTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using gui_testing::PointerFixture;
using gui_testing::singleChange;
using Log = std::vector<std::string>;

namespace
{
// A copy of the item fields the tests look at, detached from the menu, so the entries outlive the
// temporary menu that createBandMenu returns. Submenus nest through a vector of the type itself.
struct MenuEntry
{
    juce::String text;
    int id = 0;
    bool enabled = false;
    bool ticked = false;
    bool header = false;
    bool separator = false;
    std::vector<MenuEntry> sub;
};

// The iterator walks one level, so submenus are followed by recursion and keep their place in the
// tree. Order is kept as well, which the comparison of the top level depends on.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        auto& item = it.getItem();
        MenuEntry e{ item.text,        item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader,
                     item.isSeparator, {} };

        // Null for an ordinary item; its list of sub-entries then stays empty.
        if (item.subMenu != nullptr)
            e.sub = entriesOf (*item.subMenu);

        entries.push_back (e);
    }

    return entries;
}

// Flattens the ticks of all levels into one set of IDs. That works because the ranges do not
// overlap: a tick on 23 can only be a slope, one on 33 only a channel.
void collectTicked (const std::vector<MenuEntry>& entries, std::set<int>& ticked)
{
    for (auto& e : entries)
    {
        if (e.ticked)
            ticked.insert (e.id);
        collectTicked (e.sub, ticked);
    }
}

// Searches the given level only, not the submenus, and returns null without a match. The pointer
// goes into the caller's vector and is valid only as long as that vector is unchanged.
const MenuEntry* findText (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    for (auto& e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

struct MenuFixture : PointerFixture
{
    /** Band 3 as a selected bell at 1 kHz, +4.5 dB, with slope index 1 and the right channel. */
    void setUpBell()
    {
        addBand (2, eq::bell, 1000.0f, 4.5f);
        setBand (2, "slope", 1.0f);
        setBand (2, "place", 2.0f);
        display->setSelectedBand (2);
    }

    // Stands in for the menu's answer about band 2, the one setUpBell prepares. The handler is
    // static and gets the display as an argument, because a menu answers later, when the display
    // may be gone.
    void apply (int result) { EqDisplay::applyBandMenuResult (display.get(), 2, result); }

    // Normalised values by parameter ID, so two maps taken at different times compare in one step
    // and show a change to any parameter with an ID.
    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                values[withId->getParameterID()] = p->getValue();
        return values;
    }
};

struct MenuTest : ::testing::Test, MenuFixture
{
};
} // namespace

// Fixes order, texts and IDs together. The kinds have 1 to 7, slopes count from 20 and channels
// from 30; header, separator and the two submenu entries have 0, the value that also means
// "nothing chosen".
TEST_F (MenuTest, ItemsInTheirOrderWithTheirIds)
{
    setUpBell();
    const auto entries = entriesOf (display->createBandMenu (2));

    std::vector<std::pair<juce::String, int>> top;
    for (auto& e : entries)
        top.emplace_back (e.separator ? juce::String ("---") : e.text, e.id);

    const std::vector<std::pair<juce::String, int>> expected{ { "Band 3", 0 },
                                                              { "Glocke", 1 },
                                                              { "Low Shelf", 2 },
                                                              { "High Shelf", 3 },
                                                              { "Low Cut", 4 },
                                                              { "High Cut", 5 },
                                                              { "Notch", 6 },
                                                              { "Bandpass", 7 },
                                                              { "Steilheit", 0 },
                                                              { "Kanal", 0 },
                                                              { "---", 0 },
                                                              { "Aktiv", 40 },
                                                              { juce::String::fromUTF8 ("Band abhören"), 42 },
                                                              { juce::String::fromUTF8 ("Band löschen"),
                                                                41 } };
    EXPECT_EQ (top, expected);
    EXPECT_TRUE (entries[0].header);

    const auto* slopes = findText (entries, "Steilheit");
    // These checks have to stop the test: the lines after them follow the pointer and index into
    // the submenu.
    ASSERT_NE (slopes, nullptr);
    ASSERT_EQ (slopes->sub.size(), 6u);
    const int dbPerOctave[] = { 6, 12, 18, 24, 36, 48 };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (slopes->sub[i].id, 20 + (int) i);
        EXPECT_EQ (slopes->sub[i].text, juce::String (dbPerOctave[i]) + " dB/Okt");
    }

    const auto* places = findText (entries, "Kanal");
    ASSERT_NE (places, nullptr);
    ASSERT_EQ (places->sub.size(), 5u);
    const char* channelTexts[] = { "Stereo", "Links", "Rechts", "Mid", "Side" };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (places->sub[i].id, 30 + (int) i);
        EXPECT_EQ (places->sub[i].text, juce::String (channelTexts[i]));
    }
}

struct TickCase
{
    const char* name;
    int type, slope, place;
    bool on;
    // The IDs that must carry a tick: type + 1, 20 + slope, 30 + channel, and 40 if the band is
    // on. A high cut with slope 5 on channel 4 gives 5, 25, 34 and 40.
    std::set<int> ticked;
    // True for the two cuts alone. The other kinds still show the stored slope as ticked inside
    // the disabled submenu.
    bool slopeEnabled;
};

class MenuTickTest : public ::testing::TestWithParam<TickCase>, public PointerFixture
{
};

// Builds the menu for one band state and compares all ticks as a set, so a surplus tick fails as
// surely as a missing one.
TEST_P (MenuTickTest, TicksAndDisabledEntriesFollowTheBand)
{
    const auto c = GetParam();
    addBand (4, c.type, 800.0f);
    setBand (4, "slope", (float) c.slope);
    setBand (4, "place", (float) c.place);
    setBand (4, "on", c.on ? 1.0f : 0.0f);

    const auto entries = entriesOf (display->createBandMenu (4));
    std::set<int> ticked;
    collectTicked (entries, ticked);

    EXPECT_EQ (ticked, c.ticked) << c.name;
    EXPECT_EQ (findText (entries, "Steilheit")->enabled, c.slopeEnabled) << c.name;
    EXPECT_TRUE (findText (entries, "Kanal")->enabled) << c.name;
    EXPECT_EQ (entries[0].text, "Band 5");

    // A band switched off cannot be listened to; everything else is offered.
    for (auto& e : entries)
    {
        // Skips the header, the separator and the two submenu entries, whose state is checked
        // above where it matters.
        if (e.id != 0)
        {
            EXPECT_EQ (e.enabled, e.id != EqDisplay::listenItem || c.on) << c.name << " " << e.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MenuTickTest,
    ::testing::Values (
        TickCase{ "bell: no slope to choose", eq::bell, 3, 0, true, { 1, 23, 30, 40 }, false },
        TickCase{ "low cut at 24 dB/Okt", eq::lowCut, 3, 0, true, { 4, 23, 30, 40 }, true },
        TickCase{ "high cut, 48 dB/Okt, side", eq::highCut, 5, 4, true, { 5, 25, 34, 40 }, true },
        TickCase{ "switched-off notch on the left", eq::notch, 0, 1, false, { 6, 20, 31 }, false },
        TickCase{ "band pass on mid", eq::bandpass, 2, 3, true, { 7, 22, 33, 40 }, false }));

//==============================================================================
struct ResultCase
{
    int result;
    const char* suffix; // the one parameter that changes, or nullptr
    float value;
};

class MenuResultTest : public ::testing::TestWithParam<ResultCase>, public MenuFixture
{
};

// Proves both that the right parameter changes and that nothing else does. The second part takes
// the values afterwards, puts the one expected change back and requires the result to equal the
// values before.
TEST_P (MenuResultTest, EachChoiceChangesExactlyItsParameterInOneGesture)
{
    const auto c = GetParam();
    setUpBell();
    const auto before = allValues();
    // Setting up the band writes parameters too; without this those gestures would stand in the
    // log.
    recorder.clear();

    apply (c.result);

    // These results must leave no trace, not even a gesture that opens and closes without a value.
    if (c.suffix == nullptr)
    {
        EXPECT_TRUE (recorder.log.empty()) << c.result;
        EXPECT_EQ (allValues(), before) << c.result;
        return;
    }

    const auto id = WellenschnitzerProcessor::bandId (2, c.suffix);
    EXPECT_EQ (recorder.log, singleChange (id)) << c.result;
    EXPECT_FLOAT_EQ (testing_helpers::getParam (*processor, id), c.value) << c.result;

    auto after = allValues();
    after[id] = before.at (id);
    EXPECT_EQ (after, before) << c.result;
}

// IDs 1, 21 and 32 choose what the band already has and must still give one complete gesture. 0 is
// a dismissed menu, 8 and 26 lie just past the end of their ranges, and 42, listening, is no
// parameter change.
INSTANTIATE_TEST_SUITE_P (Ids, MenuResultTest,
                          ::testing::Values (ResultCase{ 1, "type", 0.0f }, ResultCase{ 2, "type", 1.0f },
                                             ResultCase{ 3, "type", 2.0f }, ResultCase{ 4, "type", 3.0f },
                                             ResultCase{ 5, "type", 4.0f }, ResultCase{ 6, "type", 5.0f },
                                             ResultCase{ 7, "type", 6.0f }, ResultCase{ 20, "slope", 0.0f },
                                             ResultCase{ 21, "slope", 1.0f }, ResultCase{ 22, "slope", 2.0f },
                                             ResultCase{ 23, "slope", 3.0f }, ResultCase{ 24, "slope", 4.0f },
                                             ResultCase{ 25, "slope", 5.0f }, ResultCase{ 30, "place", 0.0f },
                                             ResultCase{ 31, "place", 1.0f }, ResultCase{ 32, "place", 2.0f },
                                             ResultCase{ 33, "place", 3.0f }, ResultCase{ 34, "place", 4.0f },
                                             ResultCase{ 40, "on", 0.0f }, ResultCase{ 41, "used", 0.0f },
                                             ResultCase{ 0, nullptr, 0.0f }, ResultCase{ 8, nullptr, 0.0f },
                                             ResultCase{ 26, nullptr, 0.0f },
                                             ResultCase{ 42, nullptr, 0.0f }));

// The same ID goes both ways, so the handler has to read the current state and invert it.
TEST_F (MenuTest, AktivSwitchesOffAndOnAgain)
{
    setUpBell();
    apply (40);
    EXPECT_FLOAT_EQ (bandParam (2, "on"), 0.0f);
    apply (40);
    EXPECT_FLOAT_EQ (bandParam (2, "on"), 1.0f);
}

// The gain stays stored although a low cut does not use it; only the drawn position goes to 0 dB.
TEST_F (MenuTest, LowCutForABellKeepsItsGainAndPutsTheHandleOnTheZeroLine)
{
    setUpBell();
    apply (4);
    EXPECT_FLOAT_EQ (bandParam (2, "gain"), 4.5f);
    EXPECT_FLOAT_EQ (display->nodePosition (2).y, 186.0f);
}

TEST_F (MenuTest, DeleteLeavesNoBandSelected)
{
    setUpBell();
    std::vector<int> reported;
    // Set after setUpBell, so selecting the band there is not reported and the list holds only
    // what deleting causes.
    display->onBandSelected = [&reported] (int band) { reported.push_back (band); };

    apply (41);

    EXPECT_FLOAT_EQ (bandParam (2, "used"), 0.0f);
    EXPECT_EQ (display->getSelectedBand(), -1);
    EXPECT_EQ (reported, std::vector<int>{ -1 });
}

TEST_F (MenuTest, DismissedMenuChangesAndRepaintsNothing)
{
    setUpBell();
    display->setVisible (true);
    auto* counter = new gui_testing::RepaintCounter();
    // The component takes ownership of the image, so the counter must not be deleted here and may
    // be used only while the display exists.
    display->setCachedComponentImage (counter);
    counter->count = 0;

    apply (0);
    EXPECT_EQ (counter->count, 0);

    // The counter-check: a real choice does repaint, so the zero above comes from the dismissed
    // menu and not from a counter that cannot count.
    apply (6);
    EXPECT_GT (counter->count, 0);
}

// The pointer becomes null when the display is destroyed, and the handler has to notice that
// before it touches anything. The results tried include deleting and switching off, which would
// change the band if they got through.
TEST_F (MenuTest, AChoiceArrivingAfterTheDisplayClosedIsIgnored)
{
    setUpBell();
    const juce::Component::SafePointer<EqDisplay> safe (display.get());
    display.reset();
    // Cleared after the display is gone, so anything its destruction might log does not count as
    // an effect of the menu.
    recorder.clear();

    for (auto result : { 41, 40, 4, 22, 31 })
        EqDisplay::applyBandMenuResult (safe, 2, result);

    EXPECT_TRUE (recorder.log.empty());
    EXPECT_FLOAT_EQ (bandParam (2, "used"), 1.0f);
}

TEST_F (MenuTest, TheMenuWearsTheDisplaysLookAndClosesWithTheDisplay)
{
    gui_testing::ignoreXErrors();
    // A local, destroyed before the fixture's members. The display must therefore be gone by the
    // end of the test, or it would still refer to a look that no longer exists.
    juce::LookAndFeel_V4 look;
    display->setLookAndFeel (&look);
    setUpBell();

    display->showBandMenu (2);

    // Open menu windows that wear the look.
    auto menusInLook = [&look]
    {
        auto count = 0;
        auto& desktop = juce::Desktop::getInstance();

        // Compares addresses, so only windows that use this very look count, not ones with an
        // equal look of their own.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
                count += &window->getLookAndFeel() == &look ? 1 : 0;

        return count;
    };

    EXPECT_EQ (menusInLook(), 1);

    // Closing the display closes its menu, before the look it borrowed goes away.
    display.reset();
    EXPECT_EQ (menusInLook(), 0);
}
