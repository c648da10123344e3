#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/MenuBox.h"
#include "vantelo/audio/PluginId.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vantelo
{
class AudioPlugin;
class AudioSource;
class Track;
class VInstrument;
} // namespace vantelo

namespace vantelo::ui
{
/*  What the instrument menus need of the MIDI events watcher (a mixer view that comes
    later). The watcher registers its single instance while it lives; without one the
    "Watch Midi Events..." command does nothing. Message thread.
*/
class IMidiEventsWatcher : public Highlander<IMidiEventsWatcher>
{
public:
    ~IMidiEventsWatcher() override = default;
    /** The source watched now, or null. */
    virtual AudioSource* watchedSource() const = 0;
    /** Stops watching (leaves the source's listeners). */
    virtual void reset() = 0;
    /*  Joins the source's listeners (unless there already, without racing the audio
        thread), makes it the watched source, clears the text and restarts the refresh
        timer at 50 ms.
    */
    virtual void watch(AudioSource* source) = 0;
    /** The view the auxiliary window shows. */
    virtual juce::Component* view() = 0;
};

/*  The drop-down selector of a track's instrument, and the instrument numbering every
    instrument menu, drag and drop target shares (ids below). Its menu lists the hosted
    plug-ins by format and manufacturer, the built-in instruments with the sampler, the
    SoundFonts, the shared and the style memory pools, the external MIDI outputs with
    the General MIDI programs, and the commands of m_flags.

    Result ids: 0 dismissed; -7 the sampler; 1..128 GM program id-1 on a MIDI output,
    129 its percussion, 200 a generic MIDI output; 201..328 GM program id-201 on the GM
    synthesiser, 329 its percussion; 1002..1006 the commands; 4999 the audio-input
    monitor; 5000+i plug-in i of the registry; 125000+k / 250000+k route k of the
    shared / the style's pool; 500000+i SoundFont i; 1000000+c MIDI output channel c+1;
    1000016+p audio input pair p.

    Message thread only.
*/
class SelectInstrumentComponent : public kormi::ui::MenuBox
{
public:
    using CanCreate = std::function<bool(juce::String const& format, PluginId const& id)>;
    using CanRemove = std::function<bool(VInstrument* current)>;

    // Menu sections (m_flags).
    static constexpr uint32_t MENU_PLUGINS = 0x1;
    static constexpr uint32_t MENU_MIDI_OUTPUT = 0x2;
    static constexpr uint32_t MENU_SOUNDFONTS = 0x4;
    static constexpr uint32_t MENU_SHARED_POOL = 0x8;
    static constexpr uint32_t MENU_STYLE_POOL = 0x10;
    static constexpr uint32_t MENU_CHANNELS_EDIT = 0x40;
    static constexpr uint32_t MENU_SAVE_PROGRAM = 0x80;
    static constexpr uint32_t MENU_REMOVE = 0x100;
    static constexpr uint32_t MENU_WATCH = 0x200;

    // The numbering.
    static constexpr int ID_SAMPLER = -7;
    static constexpr int ID_GM_MIDI = 1;
    static constexpr int ID_MIDI_PERCUSSION = 129;
    static constexpr int ID_MIDI_GENERIC = 200;
    static constexpr int ID_GM_SYNTH = 201;
    static constexpr int ID_EDIT = 1002;
    static constexpr int ID_SAVE_PROGRAM = 1003;
    static constexpr int ID_REMOVE = 1004;
    static constexpr int ID_WATCH = 1005;
    static constexpr int ID_NOTES_MEMORY = 1006;
    static constexpr int ID_MONITOR = 4999;
    static constexpr int ID_PLUGIN = 5000;
    static constexpr int ID_SHARED_POOL = 125000;
    static constexpr int ID_STYLE_POOL = 250000;
    static constexpr int ID_SOUNDFONT = 500000;
    static constexpr int ID_MIDI_CHANNEL = 1000000;
    static constexpr int ID_AUDIO_PAIR = 1000016;
    static constexpr int AUDIO_PAIRS = 63;

    static constexpr char const* NO_INSTRUMENT = "(Select instrument)";

    explicit SelectInstrumentComponent(Track* track);
    ~SelectInstrumentComponent() override;

    virtual std::shared_ptr<juce::PopupMenu> getInstrumentsMenu();
    /** Takes program changes out of the style track's filter in force, then selectInstrument. */
    virtual void onSelectInstrument(int resultId);
    /** Shows the track's instrument (or "(Select instrument)") and sets the click action. */
    void updateUI();

    static std::shared_ptr<juce::PopupMenu> getInstrumentsMenuStatic(AudioSource* source, uint32_t flags);
    /** Applies a result id to a source; the checks gate every creation and the removal (empty: allowed). */
    static void selectInstrument(AudioSource* source, int resultId, CanCreate const& canCreate,
                                 CanRemove const& canRemove);

    /** The memory-pool submenu of pool (none when it is not a pool): its name and items, ids from base; current may be null. */
    static std::optional<std::pair<juce::String, juce::PopupMenu>> getPoolMenu(AudioSource* pool, int base,
                                                                               VInstrument const* current);

    Track* m_pTrack;
    uint32_t m_flags = 0;
    CanCreate m_canCreate;
    CanRemove m_canRemove;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SelectInstrumentComponent)
};

namespace gglobal
{
/*  The known plug-ins of one format whose instrument flag equals instruments, ids
    baseId + their index in the registry's list. "RUVI" lists them flat (with the
    sampler first for instruments); other formats by manufacturer, sorted by name. The
    registry's GM synthesiser becomes a GM submenu from gmBaseId when that is not 0.
    current (may be null) is ticked.
*/
std::shared_ptr<juce::PopupMenu> getPluginMenu(juce::String const& format, int baseId, int gmBaseId, bool instruments,
                                               AudioPlugin* current);
/** The 16 GM families with their programs (baseId + p), a separator and "Percussion" (baseId + 128). */
std::shared_ptr<juce::PopupMenu> getGMMenu(int baseId, std::function<bool(int)> const& isTicked);
/** The speed factor of the mixer's gain sliders in velocity mode (options 128..131; fine while Command is held). */
double sliderVelocityModeSpeedCallback(double speed, double maxSpeed);
} // namespace gglobal
} // namespace vantelo::ui
