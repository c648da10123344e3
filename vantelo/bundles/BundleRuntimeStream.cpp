#include "vantelo/bundles/BundleRuntimeStream.h"

#include "kormi/JSON.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/IProgress.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "aloop/Processor.h"
#include "ombrix/ipc/ipc.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
using RuntimeStream = Bundle::Creator::RuntimeStream;

Bundle::Creator::RuntimeStream::AESHandler::AESHandler(Resource::Type type, Creator* creator)
    : Resource::AESHandler(type, -1), m_creator(creator)
{
}

juce::String Bundle::Creator::RuntimeStream::AESHandler::AESKey1() const
{
    // The readers of an installed bundle open its entries with the kind's resource
    // handler, so key 1 is the one that handler makes from the header's hint.
    return Resource::AESHandler::AESKey1();
}

Bundle::Creator::RuntimeStream::RuntimeStream(Creator* creator, int type, juce::File file,
                                              juce::ZipFile::ZipEntry const* existingEntry)
    : m_creator(creator), m_type(type), m_file(std::move(file)), m_existingEntry(existingEntry)
{
}

Bundle::Creator::RuntimeStream::~RuntimeStream() = default;

juce::int64 Bundle::Creator::RuntimeStream::getTotalLength()
{
    return m_stream != nullptr ? m_stream->getTotalLength() : 0;
}

int Bundle::Creator::RuntimeStream::read(void* destBuffer, int maxBytesToRead)
{
    // A Cancel stops the writer within the entry, not after it.
    if (auto* progress = m_creator->m_progress; progress != nullptr && progress->cancel())
        throw Exception({});
    return m_stream != nullptr ? m_stream->read(destBuffer, maxBytesToRead) : 0;
}

juce::int64 Bundle::Creator::RuntimeStream::getPosition()
{
    return m_stream != nullptr ? m_stream->getPosition() : 0;
}

bool Bundle::Creator::RuntimeStream::setPosition(juce::int64 newPosition)
{
    return m_stream != nullptr && m_stream->setPosition(newPosition);
}

bool Bundle::Creator::RuntimeStream::isExhausted()
{
    if (m_stream == nullptr)
        produce();
    return m_stream->isExhausted();
}

void Bundle::Creator::RuntimeStream::produce()
{
    auto* progress = m_creator->m_progress;
    if (m_existingEntry != nullptr)
    {
        if (progress != nullptr)
        {
            if (progress->cancel())
                throw Exception({});
            progress->message(m_existingEntry->filename);
        }
        auto* archive = m_creator->m_existing.get();
        int index = -1;
        if (archive != nullptr)
            for (int i = 0; i < archive->getNumEntries(); ++i)
                if (archive->getEntry(i) == m_existingEntry)
                    index = i;
        std::unique_ptr<juce::InputStream> in(index >= 0 ? archive->createStreamForEntry(index) : nullptr);
        if (in == nullptr)
            throw Exception("Failed to read " + m_existingEntry->filename);
        prepareUnchanged(*in, m_type != -1);
        m_stream = std::make_unique<juce::MemoryInputStream>(m_data.getData(), m_data.getDataSize(), false);
        return;
    }

    if (progress != nullptr)
    {
        if (progress->cancel())
            throw Exception({});
        if (m_type == -1)
            progress->message("Writing info.json");
        else if (m_type == Resource::ProgramGM)
            progress->message(m_file.getFileName());
        else
            progress->message(Resource::absoluteToRelative((Resource::Type) m_type, m_file));
        progress->value(m_creator->m_progressValue);
    }

    bool const protect = m_creator->m_endUser.isNotEmpty();
    switch (m_type)
    {
        case -1: writeInfo(); break;
        case Resource::Style: prepareStyle(); break;
        case Resource::Preset: preparePreset(); break;
        case Resource::Program:
        case Resource::Song:
        case Resource::Pattern:
        case Resource::Lyrics: prepareUnchanged(false); break;
        case Resource::ProgramGM:
        {
            m_type = Resource::Program;
            juce::FileInputStream in(m_file);
            if (!in.openedOk())
            {
                spdlog::critical("Failed to read soundfont dependency{0}", m_file.getFullPathName().toStdString());
                throw Exception("Failed to read soundfont dependency" + m_file.getFullPathName());
            }
            prepareUnchanged(in, protect);
            break;
        }
        case Resource::Audio:
        case Resource::AudioLoop: prepareUnchanged(protect); break;
        case Resource::Bank: prepareBank(); break;
        case Resource::Pad:
            if (m_file.hasFileExtension(".mid") || m_file.hasFileExtension(".pmid"))
                prepareStyle();
            else
                prepareUnchanged(protect);
            break;
        default: break;
    }

    if (m_data.getDataSize() == 0)
        throw Exception("Unexpected stream size == 0");
    m_stream = std::make_unique<juce::MemoryInputStream>(m_data.getData(), m_data.getDataSize(), false);
}

void Bundle::Creator::RuntimeStream::prepareUnchanged(bool protect)
{
    juce::FileInputStream in(m_file);
    if (!in.openedOk())
    {
        auto const text = "Failed to read " + Resource::toString(m_type) + " "
                          + Resource::absoluteToRelative((Resource::Type) m_type, m_file);
        spdlog::error("{0}", text.toStdString());
        throw Exception(text);
    }
    prepareUnchanged(in, protect);
}

bool Bundle::Creator::RuntimeStream::prepareUnchanged(juce::InputStream& in, bool protect)
{
    if (protect)
    {
        bool encrypted = false;
        {
            kormi::crypto::AESInputStream probe(
                juce::OptionalScopedPointer<juce::InputStream>(&in, false),
                juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler>(new AESDeffaultStreamHandler(), true));
            encrypted = probe.isEncrypted();
        }
        in.setPosition(0);
        if (!encrypted)
        {
            kormi::crypto::AESOutputStream out(juce::OptionalScopedPointer<juce::OutputStream>(&m_data, false),
                                               juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(
                                                   new AESHandler((Resource::Type) m_type, m_creator), true));
            copyCancellable(in, out);
            out.flush();
            return !out.failed();
        }
    }
    copyCancellable(in, m_data);
    return true;
}

void Bundle::Creator::RuntimeStream::copyCancellable(juce::InputStream& in, juce::OutputStream& out)
{
    // In pieces, so that a Cancel stops a large file's copy within it.
    constexpr int PIECE = 1 << 16;
    juce::HeapBlock<char> buffer(PIECE);
    auto* progress = m_creator->m_progress;
    for (;;)
    {
        if (progress != nullptr && progress->cancel())
            throw Exception({});
        auto const got = in.read(buffer, PIECE);
        if (got <= 0)
            return;
        out.write(buffer, static_cast<size_t>(got));
    }
}

void Bundle::Creator::RuntimeStream::preparePreset()
{
    PluginsManager::AbsentScope absent;
    IArranger::Preset preset;
    if (!preset.read(m_file, nullptr))
    {
        auto const text = "Failed to read preset " + Resource::absoluteToRelative(Resource::Preset, m_file);
        spdlog::critical("{0}", text.toStdString());
        throw Exception(text);
    }
    juce::var value;
    {
        Resource::BundleScope scope(m_creator->m_id);
        preset.write(value, m_file.getFileNameWithoutExtension(), preset.m_flags);
    }
    kormi::writeJSONToStream(m_data, value);
}

void Bundle::Creator::RuntimeStream::prepareBank()
{
    Bank bank(m_file);
    bank.write(m_data, m_creator->m_id.toRawUTF8());
}

void Bundle::Creator::RuntimeStream::prepareStyle()
{
    PluginsManager::AbsentScope absent;
    auto const type = (Resource::Type) m_type;
    Style style;
    if (!style.read(m_file, nullptr))
    {
        auto const text = juce::String("Failed to read ") + (type == Resource::Style ? "style" : "pad")
                          + Resource::absoluteToRelative(type, m_file);
        spdlog::error("{0}", text.toStdString());
        throw Exception(text);
    }
    auto const& id = m_creator->m_id;
    for (auto& slot : style.m_presets)
    {
        if (slot.isVoid())
            continue;
        Resource::Type memoryType = Resource::Unknown;
        juce::File memoryFile;
        if (IArranger::Preset::memory(slot, &memoryType, &memoryFile))
        {
            Resource::BundleScope scope(id);
            if (auto* o = slot.getDynamicObject())
                o->setProperty("relative_path", Resource::absoluteToRelative(memoryType, memoryFile));
            continue;
        }
        IArranger::Preset preset;
        if (preset.read(slot, nullptr))
        {
            Resource::BundleScope scope(id);
            juce::var rewritten;
            preset.write(rewritten, IArranger::Preset::name(slot, {}), preset.m_flags | IArranger::Preset::FLAG_HEADER);
            slot = rewritten;
        }
    }
    if (!style.m_pads.isVoid())
    {
        IArranger::Preset pads;
        if (!pads.read(style.m_pads, nullptr))
            throw Exception("Failed to read style " + Resource::absoluteToRelative(type, m_file) + " pads");
        Resource::BundleScope scope(id);
        juce::var rewritten;
        pads.write(rewritten, style.m_pads.getProperty("this", {}).getProperty("name", {}).toString(),
                   pads.m_flags | IArranger::Preset::FLAG_HEADER);
        style.m_pads = rewritten;
    }
    for (auto* track : style.m_tracks)
    {
        auto const instrument = track != nullptr ? track->getInstrument() : nullptr;
        if (instrument == nullptr)
            continue;
        // A state that does not read is kept as it is rather than replaced by an empty list.
        if (auto player = Creator::loopPlayerOf(*instrument))
        {
            juce::MemoryBlock state;
            {
                Resource::BundleScope scope(id);
                player->getStateInformation(state);
            }
            instrument->setStateInformation(state.getData(), (int) state.getSize());
        }
    }

    Resource::BundleScope scope(id);
    if (m_creator->m_endUser.isNotEmpty())
    {
        kormi::crypto::AESOutputStream out(
            juce::OptionalScopedPointer<juce::OutputStream>(&m_data, false),
            juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(new AESHandler(type, m_creator), true));
        style.write(out);
        out.flush();
    }
    else
    {
        style.write(m_data);
    }
}

//==============================================================================
OmbrixInputStream::OmbrixInputStream(ombrix::ipc::client* client, void* handle, Bundle::Creator* creator,
                                     juce::String path, int entryIndex)
    : m_client(client), m_handle(handle), m_creator(creator), m_path(std::move(path)), m_entryIndex(entryIndex)
{
}

OmbrixInputStream::~OmbrixInputStream()
{
    if (m_client != nullptr && m_handle != nullptr)
        m_client->budle_stream_delete(m_handle);
    if (m_tempFile.has_value())
        m_tempFile->deleteFile();
}

void OmbrixInputStream::openExisting()
{
    auto* archive = m_creator->m_existing.get();
    auto const* entry = archive != nullptr ? archive->getEntry(m_entryIndex) : nullptr;
    if (entry == nullptr)
        throw RuntimeStream::Exception("Failed to read sample " + juce::String(m_entryIndex));
    auto const name = entry->filename;
    auto* client = m_creator->samplerClient();
    if (client == nullptr)
        throw RuntimeStream::Exception("Native sampler is not available");

    // A file of its own in the temporary folder: the stored name only lends its extension,
    // so no name in the archive decides where the sample is written.
    auto const extension = juce::File::createLegalFileName(name.fromLastOccurrenceOf("/", false, false))
                               .fromLastOccurrenceOf(".", true, false);
    m_tempFile = juce::File::createTempFile(extension.containsChar('.') ? extension : juce::String());
    {
        std::unique_ptr<juce::InputStream> in(archive->createStreamForEntry(m_entryIndex));
        juce::FileOutputStream out(*m_tempFile);
        if (in == nullptr || out.failedToOpen() || out.writeFromInputStream(*in, -1) < 0 || !out.getStatus().wasOk())
            throw RuntimeStream::Exception("Failed to read " + name);
        out.flush();
    }
    long long time = 0;
    auto const endUser = m_creator->m_endUser.toStdString();
    m_handle = client->bundle_create_stream(1, m_tempFile->getFullPathName().toRawUTF8(), time,
                                            endUser.empty() ? nullptr : endUser.c_str());
    if (m_handle == nullptr)
        throw RuntimeStream::Exception("Cannot create stream for " + name);
    m_client = client;
}

bool OmbrixInputStream::isExhausted()
{
    if (m_pending)
    {
        m_pending = false;
        if (m_entryIndex != -1)
            openExisting();
        if (auto* progress = m_creator->m_progress)
        {
            if (progress->cancel())
                throw RuntimeStream::Exception({});
            progress->message(m_path);
            progress->value(m_creator->m_progressValue);
        }
    }
    return m_client == nullptr || m_client->budle_stream_is_exhausted(m_handle);
}

juce::int64 OmbrixInputStream::getTotalLength()
{
    return m_client != nullptr ? m_client->bundle_stream_get_total_length(m_handle) : 0;
}

int OmbrixInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (auto* progress = m_creator->m_progress; progress != nullptr && progress->cancel())
        throw RuntimeStream::Exception({});
    return m_client != nullptr ? m_client->budle_stream_read(m_handle, destBuffer, maxBytesToRead) : 0;
}

juce::int64 OmbrixInputStream::getPosition()
{
    return m_client != nullptr ? m_client->bundle_stream_get_position(m_handle) : 0;
}

bool OmbrixInputStream::setPosition(juce::int64 newPosition)
{
    return m_client != nullptr && m_client->bundle_stream_set_position(m_handle, newPosition);
}

//==============================================================================
void Bundle::Creator::RuntimeStream::writeInfo()
{
    auto const& c = *m_creator;
    auto* root = new juce::DynamicObject();
    juce::var info(root);
    root->setProperty("id", c.m_id);
    root->setProperty("name", c.m_name);
    if (c.m_endUser.isNotEmpty())
        root->setProperty("end_user", c.m_endUser);

    auto* resources = new juce::DynamicObject();
    root->setProperty("resources", juce::var(resources));
    for (int kind = 0; kind < Resource::kCount; ++kind)
    {
        auto const& set = c.m_added[(size_t) kind];
        if (set.empty())
            continue;
        juce::Array<juce::var> paths;
        for (auto const& file : set)
            paths.add(Resource::absoluteToRelative((Resource::Type) kind, file));
        resources->setProperty(Bundle::folderName(kind), paths);
    }

    auto plugins = [](PluginList const& map) {
        juce::Array<juce::var> list;
        for (auto const& [format, pairs] : map)
            for (auto const& [d, count] : pairs)
            {
                auto* o = new juce::DynamicObject();
                o->setProperty("format", d.pluginFormatName);
                o->setProperty("uid", d.deprecatedUid);
                o->setProperty("uniqueId", d.uniqueId);
                o->setProperty("name", d.name);
                o->setProperty("references", count);
                list.add(juce::var(o));
            }
        return list;
    };
    auto strings = [](std::vector<juce::String> const& v) {
        juce::Array<juce::var> list;
        for (auto const& s : v)
            list.add(s);
        return list;
    };

    auto* dependencies = new juce::DynamicObject();
    root->setProperty("dependencies", juce::var(dependencies));
    if (!c.m_instruments.empty())
        dependencies->setProperty("instruments", plugins(c.m_instruments));
    if (!c.m_effects.empty())
        dependencies->setProperty("effects", plugins(c.m_effects));
    if (!c.m_samplerMaps.empty() || !c.m_samplerSamples.empty())
    {
        auto* sampler = new juce::DynamicObject();
        if (!c.m_samplerMaps.empty())
            sampler->setProperty("maps", strings(c.m_samplerMaps));
        if (!c.m_samplerSamples.empty())
            sampler->setProperty("samples", strings(c.m_samplerSamples));
        dependencies->setProperty("sampler", juce::var(sampler));
    }
    if (!c.m_soundFonts.empty())
    {
        juce::Array<juce::var> list;
        for (auto const& f : c.m_soundFonts)
            list.add(f.getFullPathName());
        dependencies->setProperty("soundfonts", list);
    }
    kormi::writeJSONToStream(m_data, info);
}
} // namespace vantelo
