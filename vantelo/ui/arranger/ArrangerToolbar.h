#pragma once

#include "kormi/MessageThreadRelay.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/music/KeyNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantelo
{
class Style;
} // namespace vantelo

namespace vantelo::ui
{
/*  The arranger page's toolbar, shown by the main window while the page is in front:
    "Save" (the preset dialog), "Style" (the style menu: new, save, its four memories,
    its pads), "Swap" (controller panel and mixer change places), the key-note selector
    "KeyNoteCombo" and the transport group. The page owns it and passes on the
    arranger's key-note and preset reports.

    Key-note items: ids 1 to 12 plain (direction Near), 101 to 112 "[+]" (Up), 201 to
    212 "[-]" (Down), each block the twelve keys from A upwards.

    Threads: built, clicked and destroyed on the message thread. The two reports may
    come on any thread, a key note also on the clock thread (a song's key-note
    instruction), which can be the audio thread: there it is only stored and marked
    (no allocation or post) and the relay's next tick shows it; on the message thread
    it is shown at once, and the newest report wins. A preset report from another
    thread is posted. Every change of the views runs on the message thread and does
    nothing once the toolbar has gone.
*/
class ArrangerToolbar : public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    static constexpr char const* SAVE = "Save";
    static constexpr char const* STYLE = "Style";
    static constexpr char const* SWAP = "Swap";
    static constexpr char const* KEY_NOTE_COMBO = "KeyNoteCombo";
    static constexpr char const* SAVE_PRESET_TIP = "Save preset...";
    static constexpr int UP_FIRST = 101;
    static constexpr int DOWN_FIRST = 201;
    static constexpr int LOWEST_KEY = 21; // A
    static constexpr int C_ID = 4;

    /** The item id of a key note, and back. */
    static int idOf(CTAKeyNote const& key);
    static CTAKeyNote keyNoteOf(int id);

    ArrangerToolbar();
    ~ArrangerToolbar() override;

    kormi::ui::Toolbar* toolbar() noexcept { return m_pToolbar.get(); }
    /** The first item of that component name, or null. */
    juce::Component* item(juce::String const& name) const;
    juce::ComboBox* keyNoteBox() const;

    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    /** The combo follows the arranger's key note without telling the arranger again. */
    void onKeyNoteChanged(CTAKeyNote const& key);
    /** "Save"'s tooltip: the preset's file, or "Save preset..."; then the preset's key note. */
    void onPresetChanged(IArranger::Preset const* preset);

    /** The style menu as it would be shown now; its actions read the arranger again. */
    juce::PopupMenu styleMenu();

    /** The pads value "Attach" gives a style: the running pads and their mixer. */
    static juce::var padsValue(IArranger::Preset const& preset);

    /** Tasks posted to the message thread by the preset reports (for tests that wait for them). */
    std::atomic<int> m_posted { 0 };

private:
    void runOnMessageThread(std::function<void(ArrangerToolbar&)> task);
    void select(int id);

    std::unique_ptr<kormi::ui::Toolbar> m_pToolbar;
    std::atomic<int> m_shownId { C_ID };
    std::shared_ptr<ArrangerToolbar*> m_spSelf;
    std::atomic<int> m_keyReported { C_ID }; // the newest key-note report's id, for m_relay
    kormi::MessageThreadRelay m_relay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArrangerToolbar)
};
} // namespace vantelo::ui
