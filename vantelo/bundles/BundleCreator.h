#pragma once

#include "vantelo/bundles/Bundles.h"
#include "vantelo/arranger/IArranger.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ombrix::ipc
{
class client;
} // namespace ombrix::ipc

namespace aloop
{
class Processor;
} // namespace aloop

namespace vantelo
{
class AudioSource;
class ArrangerPads;
class IProgress;
class OmbrixInstrument;
class VInstrument;

/*  Turns a selection of resources into a ".vbnl" bundle: a ZIP archive with one folder
    per resource kind, the sampler files and SoundFonts the resources need, and
    "info.json" last.

    prepare() follows every selected resource to what it refers to and adds one lazy
    entry per file; no entry data is made until finalizeBuilder() writes the archive.
    While a resource is rewritten, its stored paths take the bundle form
    "@/Bundle/<id>/<relative path>".

    Entry names are built from relative paths only: a resource whose stored path is not
    inside its kind's working directory, or whose name has a ".." step, is refused with
    a message. Entry streams are bounded: a stream that yields no byte without ending,
    or more than 32-bit ZIP sizes allow, fails the write instead of hanging.

    One thread at a time (the wizard's progress task); the placeholder scope of the
    plug-ins manager is held while resources are read.
*/
class Bundle::Creator
{
public:
    class RuntimeStream;
    class BoundedStream;

    using PluginList = std::map<juce::String, std::vector<std::pair<juce::PluginDescription, int>>>;

    struct FileLess
    {
        bool operator()(juce::File const& a, juce::File const& b) const
        {
            return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
        }
    };
    using FileSet = std::set<juce::File, FileLess>;

    /** The modification time written for entries new in this bundle (DOS time has no epoch 0). */
    static juce::Time newEntryTime();

    Creator();
    ~Creator();
    Creator(Creator const&) = delete;
    Creator& operator=(Creator const&) = delete;

    /** Makes the entries of the current selection; the failure text on error. */
    juce::Result prepare(IProgress* progress);

    /** Opens an existing bundle for re-packing and takes its name and id. */
    juce::Result fromExisting(IProgress* progress, juce::File const& file);

    /** Writes the bundle file into m_outputFolder. An existing file of that name is
        replaced only when confirmReplace (if set) agrees. */
    juce::Result finalizeBuilder(juce::ZipFile::Builder& builder);

    /** Takes a file out of the selection (paths compared without regard to case). */
    void remove(Resource::Type type, juce::File const& file);

    /*  Adds every entry of the bundle opened by fromExisting() to the builder, in its
        order, with its stored name and time: entries of the styles, pads, audio loops,
        audio and SoundFont folders are protected (unless they are already), samples are
        streamed again by the sampler, everything else is copied byte for byte. A bundle
        with an entry name that is not a plain relative path is refused before anything
        is added.
    */
    juce::Result addExistingEntries(juce::ZipFile::Builder& builder);

    /*  Finish: prepares again when the last preparation or write failed, adds the
        sampler's maps and samples (streamed by a new sampler instance), the SoundFonts
        and "info.json", and writes the bundle file. Returns the error text, "" on
        success, CANCELLED_TEXT (m_cancelled set) when the user cancelled, within an
        entry as well as between them; on error the next call prepares anew. The progress reporter is not kept
        after the call.
    */
    juce::String build(IProgress* progress);

    /** The time to give the ZIP writer so that the entry reads back as t: the writer puts
        the seconds, unhalved, into the DOS field that counts two-second steps. */
    static juce::Time zipWriterTime(juce::Time const& t);

    /** The sampler's client: m_pSamplerClient when set, else the client of m_ombrix,
        made on first need; null when the sampler cannot be had. */
    ombrix::ipc::client* samplerClient();

    /** The loop player of an instrument with the built-in loop player's identity, its
        state read into the player's model; null for any other instrument or a state
        that does not read. */
    static std::unique_ptr<aloop::Processor> loopPlayerOf(VInstrument& instrument);

    /** Adds a stream under a name to the builder, bounded like every entry (see above).
        The builder owns the stream. Returns false (and deletes it) when the name is refused. */
    bool addStream(juce::ZipFile::Builder& builder, juce::InputStream* stream, juce::String const& entryName,
                   juce::Time time);

    /** The entry name of SoundFont i of m_soundFonts: "soundfonts/" + its file name, with
        " (2)", " (3)"... before the extension when an earlier SoundFont has that name. */
    juce::String soundFontEntryName(size_t index) const;

    /** The bundle file's name: name.id[.end user with "@" as "."].vbnl, made legal as a file name. */
    juce::String bundleFileName() const;

    /** The entry name of a resource: folder of the kind + its stored path; "" when the
        file is not a plain relative path inside the kind's working directory. */
    static juce::String entryName(Resource::Type type, juce::File const& file);

    /** The name unchanged when it is a plain relative entry name ("a/b", no "..", no
        leading "/", no "\\", no drive); "" otherwise. */
    static juce::String safeEntryName(juce::String const& name);

    /** Records what the source and the sources it sends to need. */
    void addPluginDependencies(AudioSource const* source);
    void addPluginDependency(PluginList& map, juce::PluginDescription const& description);

    template <typename T>
    static void push_back_unique(std::vector<T>& v, T const& value)
    {
        for (auto const& e : v)
            if (e == value)
                return;
        v.push_back(value);
    }

    std::vector<FileSet> m_selected = std::vector<FileSet>(Resource::kCount);
    std::vector<FileSet> m_added = std::vector<FileSet>(Resource::kCount);
    PluginList m_instruments;
    PluginList m_effects;
    std::vector<std::shared_ptr<VInstrument>> m_ombrixInstruments;
    std::vector<juce::String> m_samplerMaps;
    std::vector<juce::String> m_samplerSamples;
    std::vector<std::shared_ptr<VInstrument>> m_soundFontInstruments;
    std::vector<juce::File> m_soundFonts;
    std::unique_ptr<OmbrixInstrument> m_ombrix;
    std::unique_ptr<juce::ZipFile::Builder> m_builder;
    std::unique_ptr<juce::ZipFile> m_existing;
    juce::File m_existingFile;
    int m_total = 0;
    int m_done = 0;
    juce::String m_name;
    juce::File m_outputFolder;
    juce::String m_endUser;
    juce::String m_id;
    IProgress* m_progress = nullptr;
    double m_progressValue = 0.0;
    bool m_failed = true;
    /** Whether the last build() stopped because the user cancelled (its text is CANCELLED_TEXT). */
    bool m_cancelled = false;
    static constexpr char const* CANCELLED_TEXT = "Creating the bundle was cancelled; no bundle file was written.";

    /** The sampler's client to question; when null, the sampler plug-in is made on first need. */
    ombrix::ipc::client* m_pSamplerClient = nullptr;
    /** Asked before an existing bundle file is replaced; null replaces without asking. */
    std::function<bool(juce::File const&)> m_confirmReplace;

private:
    using Worker = bool (Creator::*)(Resource::Type, juce::File const&, juce::String&);

    bool prepareResources(Resource::Type type, juce::String& error, Worker worker);
    bool prepareGeneric(Resource::Type type, juce::File const& file, juce::String& error);
    bool prepareStyle(Resource::Type type, juce::File const& file, juce::String& error);
    bool preparePad(Resource::Type type, juce::File const& file, juce::String& error);
    bool prepareSong(Resource::Type type, juce::File const& file, juce::String& error);
    bool prepareProgram(Resource::Type type, juce::File const& file, juce::String& error);
    bool preparePreset(Resource::Type type, juce::File const& file, juce::String& error);
    bool prepareBank(Resource::Type type, juce::File const& file, juce::String& error);
    bool prepareMemory(Resource::Type type, juce::File const& file, juce::String& error);
    bool preparePresetWorker(IArranger::Preset const& preset, juce::String& error);
    bool preparePadsWorker(ArrangerPads const& pads, juce::String& error);
    bool addEntry(Resource::Type type, juce::File const& file, juce::String& error);
    bool prepareSamplerFiles(juce::String& error);
    void prepareSoundFonts();

    // Files whose preparation runs, per kind: a reference back to one of them (a style's
    // memory preset naming the style) ends there instead of recursing.
    std::vector<FileSet> m_inProgress = std::vector<FileSet>(Resource::kCount);
};

/*  Wraps every stream the ZIP writer reads: fails (throws) when the inner stream gives
    no byte several times in a row without being exhausted, or passes the 32-bit size
    of a ZIP entry.
*/
class Bundle::Creator::BoundedStream : public juce::InputStream
{
public:
    static constexpr juce::int64 kMaxEntrySize = 0xFFFFFFFFLL;
    static constexpr int kMaxEmptyReads = 64;

    BoundedStream(juce::InputStream* inner, juce::String name) : m_inner(inner), m_name(std::move(name)) {}

    juce::int64 getTotalLength() override { return m_inner->getTotalLength(); }
    bool isExhausted() override { return m_inner->isExhausted(); }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_inner->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return m_inner->setPosition(newPosition); }

private:
    std::unique_ptr<juce::InputStream> m_inner;
    juce::String m_name;
    juce::int64 m_count = 0;
    int m_emptyReads = 0;
};
} // namespace vantelo
