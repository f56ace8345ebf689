// The standalone app's window, adapted from outside: its own texts in German, its "Options" menu with a
// reset that asks first, and a player that feeds the side-chain from the device's inputs 3 and 4.
// Compiled into the standalone target alone, the only one with the window.

#include "editor/StandaloneTexts.h"
#include "host/StandalonePlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The window's own header, as the framework's standalone wrapper includes it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <map>
#include <memory>

namespace
{
/** The window's "Options" menu, the framework's entries, with "Reset to default state" asking first. */
class OptionsMenu : public juce::Button::Listener
{
public:
    explicit OptionsMenu (juce::StandaloneFilterWindow& w)
        : window (&w)
    {
    }

    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (1, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (2, TRANS ("Save current state..."));
        m.addItem (3, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (4, TRANS ("Reset to default state"));

        m.showMenuAsync (juce::PopupMenu::Options(), [w = window] (int result) { choose (w, result); });
    }

private:
    static void choose (juce::Component::SafePointer<juce::StandaloneFilterWindow> w, int result)
    {
        if (w == nullptr)
            return;

        auto& holder = *w->pluginHolder;

        switch (result)
        {
            case 1:
                holder.showAudioSettingsDialog();
                break;
            case 2:
                holder.askUserToSaveState();
                break;
            case 3:
                holder.askUserToLoadState();
                break;
            case 4:
                juce::AlertWindow::showOkCancelBox (
                    juce::MessageBoxIconType::QuestionIcon, TRANS ("Reset to default state"),
                    TRANS ("Reset all settings to their defaults? Every band is removed."), TRANS ("Reset"),
                    TRANS ("Cancel"), w.getComponent(),
                    juce::ModalCallbackFunction::create (
                        [w] (int confirmed)
                        {
                            if (confirmed != 0 && w != nullptr)
                                w->resetToDefaultState();
                        }));
                break;
            default:
                break;
        }
    }

    juce::Component::SafePointer<juce::StandaloneFilterWindow> window;
};

/** Plays the window's processor with our player instead of the framework's, for as long as its editor is
    shown: the framework deletes the editor before the processor, on a reset and when the window closes. */
class KeyedPlayback : private juce::ComponentListener
{
public:
    KeyedPlayback (juce::StandalonePluginHolder& h, juce::Component& shownEditor)
        : holder (h)
        , editor (&shownEditor)
        , player (*h.processor, h.muteInput)
    {
        // The framework's player lets go of the processor (it is not playing it once this returns), then
        // ours takes it on the same device, with the key inputs open where the device has them.
        holder.player.setProcessor (nullptr);
        keyInputs = std::make_unique<KeyInputKeeper> (holder.deviceManager);
        holder.deviceManager.addAudioCallback (&player);
        shownEditor.addComponentListener (this);
    }

    ~KeyedPlayback() override
    {
        holder.deviceManager.removeAudioCallback (&player);

        if (editor != nullptr)
            editor->removeComponentListener (this);
    }

    /** Ends the playback that belongs to this editor, if any. */
    static void end (juce::Component* shownEditor) { all().erase (shownEditor); }

    static std::map<juce::Component*, std::unique_ptr<KeyedPlayback>>& all()
    {
        static std::map<juce::Component*, std::unique_ptr<KeyedPlayback>> playbacks;
        return playbacks;
    }

private:
    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        editor = nullptr;
        end (&component);
    }

    juce::StandalonePluginHolder& holder;
    juce::Component* editor;
    StandalonePlayer player;
    std::unique_ptr<KeyInputKeeper> keyInputs;
};

/** The options button of the window: the one text button among the window's own children. */
juce::Button* findOptionsButton (juce::StandaloneFilterWindow& window)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            return button;

    return nullptr;
}

void adaptWindow (juce::Component& editor)
{
    auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (editor.getTopLevelComponent());

    if (window == nullptr)
        return;

    translateStandaloneWindow (*window);

    // Each editor shown comes with a processor of its own after a reset; it is played with the key fed.
    auto& holder = *window->pluginHolder;
    if (KeyedPlayback::all().count (&editor) == 0 && holder.processor != nullptr
        && holder.processor->getActiveEditor() == &editor)
        KeyedPlayback::all()[&editor] = std::make_unique<KeyedPlayback> (holder, editor);

    // Once per window: a reset makes a new editor in the same window.
    static std::map<juce::Component*, std::unique_ptr<OptionsMenu>> menus;

    if (menus.count (window) != 0)
        return;

    if (auto* options = findOptionsButton (*window))
    {
        auto menu = std::make_unique<OptionsMenu> (*window);
        // The window listens to its button through a private base; only a C-style cast reaches it.
        options->removeListener ((juce::Button::Listener*) window);
        options->addListener (menu.get());
        menus[window] = std::move (menu);
    }
}

const bool adapting = []
{
    standaloneWindowHook() = adaptWindow;
    return true;
}();
} // namespace
