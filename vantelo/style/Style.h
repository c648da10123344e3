#pragma once

#include "kormi/crypto/AESStreamHandler.h"
#include "kormi/midi/EventsFilter.h"
#include "kormi/midi/Instructions.h"
#include "kormi/midi/MessageSequence.h"
#include "kormi/midi/TimeSignature.h"
#include "kormi/IProgress.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/music/Chord.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/CASM.h"
#include "vantelo/style/Track.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vantelo
{
class MidiFile;

/*  An accompaniment style: an audio-graph node whose children are its tracks, with
    its sections, its own events (markers, tempo, time and key signatures, system
    exclusive), its instructions, its memory slots and pads, read from and written to
    the style file (see MidiFile).

    Threads: built and edited on the message thread; while it plays, the engine reads
    the sections, the tracks and their iterators on the audio thread inside the block
    lock, so edits of a prepared style hold it.

    Ownership: the style owns its sections (an echo is owned by its section) and its
    tracks, and deletes them. Copies made with operator= share nothing with the source.
*/
class Style : public AudioSource
{
public:
    class Section;
    class MemoryPool;
    class ReinstateTimeSignatures;
    template <class T>
    class CloneInfo;

    // Flags word (the style definition dialog's options).
    static constexpr uint32_t FLAG_PAD = 1;
    static constexpr uint32_t FLAG_ONE_SHOT = 2;
    static constexpr uint32_t FLAG_SYNCHRONIZED = 4;
    static constexpr uint32_t FLAG_START_ON_MEASURE = 8;

    // Structure flags.
    static constexpr int STRUCTURE_OWN_RETURNS = 1;
    static constexpr int STRUCTURE_EVENTS_BASE = 2;

    static constexpr int KIND_DEFAULT = 1;
    static constexpr int KIND_MIDI = 2;

    static constexpr unsigned int DEFAULT_PPQ = 768;
    static constexpr int NUM_PRESETS = 4;
    static constexpr char const* RETURNS_NAME = "Returns (S)";
    /** The name of the style's own strip (its master). */
    static constexpr char const* MASTER_NAME = "Style";

    /** An empty style: no sections, no tracks, the default events filter of option 29,
        or one that passes everything while that option is empty. Message thread. */
    Style();
    /** As a source's, but the style's own strip keeps its name when the object has none
        (objects written before the strip was named). */
    void fromObject(juce::DynamicObject const& object) override;
    ~Style() override;

    /** A complete, independent copy of other (sections, tracks, events, instructions). */
    Style& operator=(Style const& other);

    /*  Loads a style file (plain or protected, ours or foreign) into this empty style,
        reporting to progress (may be null). On failure logs "Failed to read style {0}:
        {1}", leaves the style empty (as new, no file) and returns false.
    */
    virtual bool read(juce::File const& file, IProgress* progress);
    /*  The same from the file's bytes already in memory: file only names the style (in
        the log, as its file, and ".pmid" marks it protected); nothing is read from disk.
    */
    bool readImage(juce::MemoryBlock image, juce::File const& file, IProgress* progress);

    /*  Writes the style file to a temporary file beside file that then replaces it,
        protected when the style was read protected or the file is ".pmid". On success
        the file becomes the style's, the version 20 and the style unmodified.
    */
    bool write(juce::File const& file);
    /** Writes the style in the style file format (plain) to a stream. */
    bool write(juce::OutputStream& stream);

    /*  Inserts a track: a variation right after its parent and the parent's existing
        variations, any other at the end. With assignChannel, gives it the channel of
        its position and rewrites its channel events. Returns the insertion position,
        -1 when appended. The style takes ownership.
    */
    int addTrack(Track* track, bool assignChannel);
    /** Removes and deletes the track and its variations. */
    void removeTrack(Track* track);

    /*  Appends a section of kind 100 from bar firstMeasure (1-based) for measures bars
        and rewrites the marker events. A 0/0 signature stands for the one in force at
        the end of the style (4/4 when none); null for a signature that is not valid.
    */
    Section* addSection(juce::String const& name, int const& firstMeasure, int const& measures,
                        kormi::midi::TimeSignature const& signature);
    /*  Inserts a copy of source (a section of any style, with its echo) named name at
        index (after the section at index when after is set; the end when index is past
        the list). Everything from the insertion tick on, the style's and every track's
        events and the later sections, moves back by the copy's length; the events of
        each source track that tracks maps to a destination track are copied into the new
        section of that track. A source track mapped to null is cloned, with its variations,
        into new tracks of this style (new plug-in instances, a channel of their own, only
        the copied section's events), which are handed to tracks.m_onNewTrack, each main
        track before its variations, in the source's track order. Under the block lock while
        the style is prepared. Returns the new section (null when source is null).
    */
    Section* cloneSection(int index, juce::String const& name, bool after, Section const* source,
                          CloneInfo<Track> const& tracks);
    /** Gives the last section an echo of one bar when it has none. */
    void ensureLastSectionEcho();
    /** Points every track's iterators at its first event of the section (all sections when null). */
    void updateSectionIterators(Section const* section);
    /** Rewrites the section marker events (meta 0x06) from the section list. */
    void updateMidiMarkerEvents();

    /*  Among the sections at indices [first, last): the section holding tick (start
        <= tick < end; inEcho set false), else the echo holding it (inEcho set true),
        else null.
    */
    Section* findSection(size_t first, size_t last, unsigned int tick, bool& inEcho) const;
    Section* section(juce::String const& name) const;
    int numValidSections() const;
    bool findTrackVariations(Track const* track, std::vector<Track*>& variations) const;
    /** Whether the track is a clone of another track of this style (its clone link names
        one of them): such a track has no strip of its own in a preset. */
    bool isCloneOfATrack(Track const& track) const;
    /*  Moves the count tracks from index from before the track at target (after it, and
        after that track's own variations, with after), under the block lock while the
        style is prepared. False (nothing moved) when the block runs past the list's end,
        or the target lies inside the block or out of range.
    */
    bool moveTracks(int from, int count, int target, bool after);

    /** Rebuilds the instruction list from the style's events and those of its tracks. */
    void createInstructions();

    /** The style's own returns when it has them, else the system-wide ones. */
    Returns* returns() override;
    bool isStyle() const noexcept override { return true; }

    /** A return container with its returns as one object: {"strip", "returns": [...]}. */
    static juce::var returnsToObject(Returns const& returns);
    /** A new container from returnsToObject's object, named "Returns (S)". */
    static std::unique_ptr<Returns> returnsFromObject(juce::var const& object);

    /** The channel entry of the CASM data for the track's channel, or null. */
    CASM::CTAB const* ctab(CASM::CSEG const* segment, Track const* track) const;

    /** The section of this style at the place of section in other (for copies), or null. */
    Section* mapSection(Style const& other, Section const* section) const;

    /*  Drops every reference to a section that is going away (and to its echo): the
        tracks' rules keyed by it, successors, the current and the last section. The
        section itself stays for the caller to remove.
    */
    void forgetSection(Section const* section);

    // Section structure (message thread; under the block lock while the style is
    // prepared). Each logs its refusal and leaves the style unchanged; afterwards the
    // marker events, the instructions and the section iterators are rebuilt.

    /** Inserts count empty measures into section (or an echo) before the measure at index, or after it. */
    bool insertMeasures(Section* section, unsigned measureIndex, unsigned count, bool after);
    /** Removes the measure at index of section (or an echo); refuses its only measure. */
    bool removeMeasures(Section* section, unsigned measureIndex, unsigned count = 1);
    /** Gives section an echo of count measures; refuses a second echo. */
    bool insertEcho(Section* section, unsigned count);
    /** Removes section's echo with its events; refuses a missing echo and the last section's. */
    bool removeEcho(Section* section);
    /** A new empty section (kind 100) of measures measures, with an echo of echoMeasures (none for 0), before or after the section at index. */
    Section* insertSection(size_t index, juce::String const& name, unsigned measures, unsigned echoMeasures,
                           bool after);
    /** Removes section, its echo and their events; refuses the last valid section. */
    bool removeSection(Section* section);
    /** Joins section with the next one ("A - B"); the next one's echo becomes the joined section's. */
    bool mergeSections(Section* section);
    /** Splits section at the start of measure measureIndex + 1 into "name1" and "name2" (with the flag false). */
    bool splitSection(Section* section, unsigned measureIndex, bool flag = false);
    /*  Sets the time signature from tick on in section, or in the section or echo holding
        tick: a time-signature event at tick is rewritten in place (else one is added), the
        holder keeps its number of measures, its end moves by the difference and so do the
        events and sections after it (the events of a removed stretch are dropped). False
        when no section holds the tick.
        0/0 re-lays the measures for a time-signature event at tick that is about to be
        deleted: they take the signature in force before tick, the event there is rewritten
        to it (never added) and the caller removes it. Events after tick may be dropped,
        so a caller deleting several listed events removes the others first.
    */
    bool timeSignatureChange(unsigned tick, kormi::midi::TimeSignature signature, Section* section);

    /*  Moves the section at index from to index to, one neighbour swap at a time: times,
        echoes and the events of every track and of the style's own list move with the
        sections; the last section keeps an echo.
    */
    bool swapSections(size_t from, size_t to);

    /** Start and end ticks of the measure at index of a section or echo (false when there is none). */
    bool measureRange(Section const* section, unsigned measureIndex, unsigned& start, unsigned& end) const;

    /** The end tick of the last section (with its echo), 0 without sections. */
    unsigned int endTick() const;

    /** The time signature in force at tick, from the style's events (4/4 when none). */
    kormi::midi::TimeSignature timeSignatureAt(unsigned int tick) const;

    juce::File m_file;
    Resource::Type m_resourceType = Resource::Style; // Resource::Style or Resource::Pad
    uint32_t m_flags = 0;
    int m_version = 0;
    Chord m_chord;
    unsigned int m_ppq = DEFAULT_PPQ;
    double m_tempo = 120.0;
    std::vector<Track*> m_tracks;
    std::vector<Section*> m_sections;
    Section* m_pCurrentSection = nullptr;
    Section* m_pLastSection = nullptr;
    kormi::midi::MessageSequence m_events;
    kormi::midi::Instructions m_instructions;
    kormi::midi::EventsFilter m_eventsFilter;
    std::shared_ptr<CASM> m_spCASM;
    juce::var m_pads;
    std::vector<juce::var> m_presets = std::vector<juce::var>(NUM_PRESETS);
    std::shared_ptr<MemoryPool> m_spMemoryPool;
    bool m_modified = false;
    /*  Read from a foreign file whose tracks choose, by bank select and program change,
        sounds that the generic map of option 31 has no program for (or no map is
        chosen), and that the foreign-instrument resolver could not give every track
        an instrument for; the browsers warn when such a style is loaded. */
    bool m_unmappableInstruments = false;
    bool m_protected = false;
    int m_kind = KIND_DEFAULT;
    int m_structureFlags = 0;
    std::unique_ptr<Returns> m_pOwnReturns;
    int m_baseLastTick = 0;
    /** Chunks of the file this code does not know, written back unchanged. */
    std::vector<std::pair<juce::String, juce::MemoryBlock>> m_unknownChunks;

    /*  Chooses the instruments of the tracks of a foreign style once it is read (its
        tracks, rules and instructions are complete): the application fills it with
        the General MIDI map's choice (resolveForeignInstruments), which also clears
        m_unmappableInstruments when every track found its program. Message thread.
        Without one such tracks get no instrument.
    */
    static inline std::function<void(Style&)> m_foreignInstrumentResolver;

    /** Makes the key handler of protected style files; when unset, the handler of the
        style's resource kind. */
    static inline std::function<std::unique_ptr<kormi::crypto::AESStreamHandler>()> m_protectionHandlerFactory;

private:
    /** Opens a gap of length ticks at tick: events at or after it move later, as do the sections after it. */
    void insertTicks(unsigned tick, unsigned length);
    /** Removes [start, end): its events are deleted, later events and sections move earlier. */
    void removeTicks(unsigned start, unsigned end);
    /** Bar length in ticks at tick. */
    unsigned measureTicksAt(unsigned tick) const;
    /** Rebuilds what derives from the section list and the events. */
    void sectionsChanged();

    void clear();
    /** clear() and every field a file sets back to a new style's value (the resource
        kind stays: it chooses the key of protected files). */
    void clearToNew();
    void setDefaultEventsFilter();
    juce::Result load(MidiFile const& file);
};

/*  A section of a style: a stretch of ticks [m_start, m_end) that the arranger plays,
    with an optional echo (its tail, owned) and a successor.
*/
class Style::Section
{
public:
    static constexpr uint32_t FLAG_PREVIOUS = 1; // back to the previously selected main
    static constexpr uint32_t FLAG_STOP = 2; // stop after it
    static constexpr uint32_t FLAG_FILL = 4;

    Section(Style* style, Section* owner) : m_pStyle(style), m_pOwner(owner) {}

    /** The number of bars from start to end, time-signature changes respected (a last
        partial bar counts); counted once and cached. The argument is not used. */
    unsigned int getMeasuresCount(bool) const;
    /** The section after this one in the style, or null. */
    Section* next() const;

    Style* m_pStyle;
    Section* m_pOwner; // for an echo, the section whose tail it is
    juce::String m_name;
    int m_kind = 100;
    unsigned int m_start = 0;
    unsigned int m_end = 0;
    std::unique_ptr<Section> m_pEcho;
    Section* m_pSuccessor = nullptr;
    uint32_t m_flags = 0;
    int m_preset = -1;
    std::unordered_map<Track const*, kormi::midi::EventHolder* const*> m_firstEvents;
    mutable unsigned int m_measuresCount = 0;
    /*  Unique among the sections made while the program runs: tells this section apart
        from one made later at the address of a deleted one (an undo replaces a style's
        sections with new objects). */
    uint64_t const m_serial = nextSerial();

private:
    static uint64_t nextSerial()
    {
        static std::atomic<uint64_t> next { 1 };
        return next.fetch_add(1, std::memory_order_relaxed);
    }
};

/*  Which item of a destination style receives the events of each item of a source style
    when events are cloned between styles: a source item mapped to a destination item
    sends its events there, mapped to null a new item is made for it, and an item absent
    from the map is left out. The styles are not owned. Message thread.
*/
template <class T>
class Style::CloneInfo
{
public:
    /*  Sections: the same style maps every section to itself; otherwise each source
        section goes to the first destination section of the same name, or to null. The
        events base and the reserved sections (kinds 99999 and 100000) are left out.
    */
    void initializeSections(Style* source, Style* destination);
    /*  Tracks: the same style maps every track to itself; otherwise each source track that
        is not a variation goes to the first destination track of the same name, or to null.
        An entry already in the map is kept.
    */
    void initializeTracks(Style* source, Style* destination);
    /*  Tracks: for every entry with a destination, the source track's variations and the
        destination track's are paired in track order, first with first, up to the shorter
        list; a pair whose source is mapped already is left out.
    */
    void finalizeTracks();

    Style* m_pSource = nullptr;
    Style* m_pDestination = nullptr;
    std::map<T*, T*> m_map;
    /** Told of every track that a section copy creates for an entry mapped to null. */
    std::function<void(Track*)> m_onNewTrack;
};

/*  Keeps each section's time signature across a structural edit: made on a style, it
    notes the signature in force at every section's start; when it ends, a section that
    still exists and now starts under another signature gets a time-signature event at
    its start again (rewritten in place when one is there). Message thread.
*/
class Style::ReinstateTimeSignatures
{
public:
    explicit ReinstateTimeSignatures(Style& style);
    ~ReinstateTimeSignatures();
    ReinstateTimeSignatures(ReinstateTimeSignatures const&) = delete;
    ReinstateTimeSignatures& operator=(ReinstateTimeSignatures const&) = delete;

private:
    Style& m_style;
    std::vector<std::pair<Section const*, kormi::midi::TimeSignature>> m_saved;
};

/*  The memory pool a style carries in its file ("MPSY", no file of its own): the pool
    prototypes, routes and pool instruments of every memory pool. write() succeeds
    without writing and create() does nothing. The style file's stored form of the
    prototypes is kept as read and handed back unchanged on write.
*/
class Style::MemoryPool : public ::vantelo::MemoryPool::Base
{
public:
    static constexpr char const* FORMAT = "MPSY";

    char const* format() const override { return FORMAT; }
    char const* fileName() const override { return nullptr; }
    bool write() override { return true; }
    void create(IProgress*) override {}
    int getDefaultPrototypeCondition() const override { return 1; }

    /** The prototypes as the style file holds them (tag, condition, plug-in description, program, state, routes). */
    juce::var m_storedPrototypes;
};
} // namespace vantelo
