#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kormi
{
class PlainJSONDocument;
} // namespace kormi

namespace kormi::midi
{
class MessageSequence;
} // namespace kormi::midi

namespace vantelo
{
class Style;

/*  The style file: a Standard MIDI File, optionally inside a RIFF "RMID" wrapper,
    that carries chunks of its own after the MTrk chunks ("VNTL", "PRST", "PADS",
    "CASM" and any other chunk, which is kept byte for byte).

    This class is the container layer: it walks the chunks, parses and writes MTrk
    event data (running status, system exclusive, meta events) and the tagged
    sub-records that VNTL and PRST are made of. juce::MidiFile is not used because it
    refuses files with chunks it does not know.

    Times in m_tracks are in ticks (m_ppq per quarter note). The end-of-track meta
    events are not kept in the sequences; their ticks are in m_trackEnds.

    Thread: any, one object per thread. Bad input gives a failed juce::Result with a
    clear message and leaves nothing half-read in use.
*/
class MidiFile
{
public:
    /** A chunk other than MThd/MTrk, in file order; tag is four ASCII characters. */
    struct Chunk
    {
        juce::String tag;
        juce::MemoryBlock data;
    };

    /** A tagged record inside VNTL or PRST: tag, 32-bit big-endian length, payload. */
    using Record = Chunk;

    static constexpr char const* TAG_VNTL = "VNTL";
    static constexpr char const* TAG_PRST = "PRST";
    static constexpr char const* TAG_PADS = "PADS";
    static constexpr char const* TAG_CASM = "CASM";
    static constexpr char const* TAG_STLE = "STLE";
    static constexpr char const* TAG_JSON = "JSON";

    /** Style file format version that this code writes into the "STLE" record. */
    static constexpr int VERSION = 20;
    /** The longest time one delta of a track holds (a four-byte variable-length
        quantity): no tick of a style may lie past it, or its file could not be read back. */
    static constexpr juce::int64 MAX_TICK = 0x0FFFFFFF;

    int m_format = 1;
    unsigned int m_ppq = 768;
    std::vector<juce::MidiMessageSequence> m_tracks;
    std::vector<double> m_trackEnds;
    /*  The MTrk bodies as they are in the file, when the file was read without parsing
        its tracks (a reader that keeps events elsewhere parses them once, straight into
        its own sequences); then m_tracks and m_trackEnds stay empty. When m_tracks is
        empty, write() writes these bodies as the tracks.
    */
    std::vector<juce::MemoryBlock> m_trackData;
    std::vector<Chunk> m_chunks;

    /** Parses a whole file image; on failure the object is left empty. With
        parseTracks false the MTrk bodies go unparsed into m_trackData. */
    juce::Result read(void const* data, size_t size, bool parseTracks = true);
    juce::Result read(juce::InputStream& stream);

    /** Writes MThd, the MTrk chunks, then m_chunks in order. */
    bool write(juce::OutputStream& stream) const;

    /** The number of MTrk chunks, parsed or not. */
    size_t numTracks() const noexcept { return m_tracks.empty() ? m_trackData.size() : m_tracks.size(); }

    /** Parses m_trackData into m_tracks and m_trackEnds (nothing when already parsed). */
    juce::Result parseTrackData();

    /** The first chunk with this tag, or null. */
    Chunk const* findChunk(juce::String const& tag) const;

    /** The tick of the last event or end of track over all tracks. */
    double lengthInTicks() const;

    /** Parses one MTrk body into the sequence; endTick receives the end-of-track tick. */
    static juce::Result parseTrack(uint8_t const* data, size_t size, juce::MidiMessageSequence& out, double& endTick);

    /*  Decides, per meta and system exclusive event in file order, whether it goes into
        the sequence; `first` is true for the track's first event. Channel events always go.
    */
    using EventFilter = std::function<bool(juce::MidiMessage const&, bool first)>;

    /*  Parses one MTrk body straight into a model sequence, keeping the channel events and
        the other events the filter accepts (all without one); the events are not paired.
    */
    static juce::Result parseTrack(uint8_t const* data, size_t size, kormi::midi::MessageSequence& out, double& endTick,
                                   EventFilter const& keep);

    /*  The body of one MTrk chunk (no header) for a model sequence, with `first` (when
        not null) ahead of its events: byte for byte what writeTrack writes for a
        juce::MidiMessageSequence of the same messages.
    */
    static juce::MemoryBlock trackBody(kormi::midi::MessageSequence const& events, juce::MidiMessage const* first,
                                       double endTick);

    /** Writes one MTrk chunk (header included) with running status; the end-of-track
        event goes at endTick or after the last event, whichever is later. */
    static void writeTrack(juce::MidiMessageSequence const& events, double endTick, juce::OutputStream& out);

    static juce::Result parseRecords(juce::MemoryBlock const& data, std::vector<Record>& out);
    static juce::MemoryBlock writeRecords(std::vector<Record> const& records);
    static void writeChunk(juce::OutputStream& out, juce::String const& tag, void const* data, size_t size);

    /** Whether a file image starts like a plain style file ("MThd" or "RIFF"). */
    static bool isPlain(void const* data, size_t size);

    /*  Rewrites one chunk of an existing, unprotected style file of this format in
        place. The new file is written beside it as "temp_" + name and then takes its
        place, so a failure leaves the original untouched and no temporary file.
    */
    class Partial
    {
    public:
        class Impl
        {
        public:
            virtual ~Impl() = default;
            /** The chunk tag this part rewrites. */
            virtual juce::String tag() const = 0;
            /** The chunk body; an empty block removes the chunk. */
            virtual juce::MemoryBlock bytes() const = 0;
        };

        /** Returns false and logs the reason when the file is protected, foreign, or
            cannot be read or replaced. */
        static bool write(Impl* part, juce::File const& file);
    };

    /*  The "PRST" chunk: records "MEM0".."MEM3", each the UTF-8 JSON of a filled
        memory slot; void slots are not written. No record at all gives no chunk.
    */
    class Prst : public Partial::Impl
    {
    public:
        /** Bound to the style's four memory slots, as they are now. */
        explicit Prst(Style const& style);
        explicit Prst(std::vector<juce::var> const& slots) : m_slots(slots) {}

        juce::String tag() const override { return TAG_PRST; }
        juce::MemoryBlock bytes() const override { return encode(m_slots); }

        static juce::MemoryBlock encode(std::vector<juce::var> const& slots);
        /** Fills four slots (void when absent); fails on a malformed chunk or JSON. */
        static juce::Result decode(juce::MemoryBlock const& data, std::vector<juce::var>& slots);

    private:
        std::vector<juce::var> m_slots;
    };

    /*  The "PADS" chunk: the UTF-8 JSON of the style's pads value; no chunk when the
        value is void.
    */
    class Pad : public Partial::Impl
    {
    public:
        /** Bound to the style's pads value, as it is now. */
        explicit Pad(Style const& style);
        explicit Pad(juce::var const& pads) : m_pads(pads) {}

        juce::String tag() const override { return TAG_PADS; }
        juce::MemoryBlock bytes() const override { return encode(m_pads); }

        static juce::MemoryBlock encode(juce::var const& pads);
        static juce::Result decode(juce::MemoryBlock const& data, juce::var& pads);

    private:
        juce::var m_pads;
    };

    /** JSON as one deterministic UTF-8 line, so equal values give equal bytes. */
    static juce::MemoryBlock jsonBytes(juce::var const& value);
    static juce::Result parseJson(juce::MemoryBlock const& data, juce::var& out);
    /** The same into a document read in place: it reads `data`, which must outlive it. */
    static juce::Result parseJson(juce::MemoryBlock const& data, kormi::PlainJSONDocument& out);
};
} // namespace vantelo
