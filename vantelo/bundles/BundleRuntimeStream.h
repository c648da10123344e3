#pragma once

#include "vantelo/bundles/BundleCreator.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace vantelo
{
/*  One bundle entry whose bytes are made when the ZIP writer first asks isExhausted():
    a plain or protected copy of a file, a style, preset or bank rewritten in the bundle
    scope, "info.json" (kind -1), or an entry of the creator's existing bundle. Errors
    are thrown as Exception; an empty message means the user cancelled.
*/
class Bundle::Creator::RuntimeStream : public juce::InputStream
{
public:
    class Exception : public std::exception
    {
    public:
        explicit Exception(juce::String message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
        char const* what() const noexcept override { return m_utf8.c_str(); }
        juce::String m_message;

    private:
        std::string m_utf8;
    };

    /*  The key handler of one protected entry; each protecting writer owns its own. */
    class AESHandler : public Resource::AESHandler
    {
    public:
        AESHandler(Resource::Type type, Creator* creator);
        ~AESHandler() override = default;
        juce::String AESKey1() const override;

    private:
        Creator* m_creator;
    };

    RuntimeStream(Creator* creator, int type, juce::File file, juce::ZipFile::ZipEntry const* existingEntry);
    ~RuntimeStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

    Creator* m_creator;
    int m_type;
    juce::File m_file;
    juce::ZipFile::ZipEntry const* m_existingEntry;
    juce::MemoryOutputStream m_data;
    std::unique_ptr<juce::InputStream> m_stream;

private:
    void produce();
    void prepareUnchanged(bool protect);
    bool prepareUnchanged(juce::InputStream& in, bool protect);
    void preparePreset();
    void prepareBank();
    void prepareStyle();
    void writeInfo();
    /** Copies in to out in pieces; throws Exception({}) as soon as the user cancels. */
    void copyCancellable(juce::InputStream& in, juce::OutputStream& out);
};

/*  One samples map or sample of the sampler plug-in, streamed by the plug-in: either a
    stream the caller opened (a file of a new bundle), or a sample of the creator's
    existing bundle (entry index not -1), which the first isExhausted() unpacks into a
    temporary file of its own and hands to the plug-in to stream again with the
    creator's end-user text. The temporary file is deleted with the stream.
*/
class OmbrixInputStream : public juce::InputStream
{
public:
    OmbrixInputStream(ombrix::ipc::client* client, void* handle, Bundle::Creator* creator, juce::String path,
                      int entryIndex);
    ~OmbrixInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

    ombrix::ipc::client* m_client;
    void* m_handle;
    Bundle::Creator* m_creator;
    juce::String m_path;
    int m_entryIndex;
    std::optional<juce::File> m_tempFile;
    bool m_pending = true;

private:
    void openExisting();

    JUCE_DECLARE_NON_COPYABLE(OmbrixInputStream)
};
} // namespace vantelo
