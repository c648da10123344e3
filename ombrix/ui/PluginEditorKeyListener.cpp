#include "ombrix/ui/PluginEditor.h"

#include "ombrix/HostLink.h"
#include "ombrix/Ombrix.h"
#include "ombrix/ipc/ipc.h"
#include "ombrix/SoundRenderer.h"
#include "ombrix/Synth.h"
#include "ombrix/VoicesRecorder.h"
#include "ombrix/ui/InspectorComponent.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
namespace
{
constexpr int kRetireCheckMs = 50;
constexpr int kStopThreadMs = 500;

/** Recorders whose editor went while the audio thread still held them: kept to the end
    of the process rather than freed by the audio thread. */
std::vector<std::shared_ptr<VoicesRecorder>>& orphanedRecorders()
{
    static std::vector<std::shared_ptr<VoicesRecorder>> orphans;
    return orphans;
}
} // namespace

/** The message side of a recording: the file's writer behind its FIFO and the thread
    that empties it, with the audio side the layer writes into. */
struct PluginEditor::KeyListener::Recording
{
    Synth* layer = nullptr;
    std::shared_ptr<VoicesRecorder> recorder = std::make_shared<VoicesRecorder>();
    juce::TimeSliceThread thread { "VoicesRecorder" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;

    /** Detaches the writer from the audio side, then writes what the FIFO holds and
        closes the file. */
    ~Recording()
    {
        {
            juce::ScopedLock hold(recorder->lock);
            recorder->activeWriter = nullptr;
        }
        writer.reset();
        thread.stopThread(kStopThreadMs);
    }
};

PluginEditor::KeyListener::KeyListener(PluginEditor& editor) : m_editor(editor)
{
    m_isSpaceDown = [] { return juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::spaceKey); };
}

PluginEditor::KeyListener::~KeyListener()
{
    stopRecording();
    for (auto& r : m_retired)
        if (r.use_count() > 1)
            orphanedRecorders().push_back(std::move(r));
}

bool PluginEditor::KeyListener::keyPressed(juce::KeyPress const& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::F8Key)
    {
        openInspector();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::F7Key)
        toggleRecording();
    return false;
}

bool PluginEditor::HostKeys::keyPressed(juce::KeyPress const& key, juce::Component*)
{
    // A key with the host's shortcut modifiers that nothing in the window took is the
    // host application's (its Ctrl+Q, say), as it would be in any of its own windows.
    auto const mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        if (auto* host = hostLink())
            return host->key_pressed(key.getKeyCode(), mods.getRawFlags(), static_cast<int>(key.getTextCharacter()));
    return false;
}

bool PluginEditor::KeyListener::openInspector()
{
    auto instrument = m_editor.m_processor.instrument();
    if (instrument == nullptr || m_editor.m_overlay.isVisible())
        return false;
    m_editor.m_overlay.show(new InspectorComponent(std::move(instrument)), true, true, nullptr);
    return true;
}

bool PluginEditor::KeyListener::toggleRecording()
{
    auto const instrument = m_editor.m_processor.instrument();
    if (instrument == nullptr || instrument->layers.empty())
        return false;
    auto* layer = instrument->layers.front().get();
    if (m_recording != nullptr && m_recording->layer == layer)
    {
        stopRecording();
        return true;
    }
    stopRecording(); // a recording of a replaced instrument's layer

    auto* library = lib::instance();
    if (library == nullptr)
        return true;
    auto const folder = library->m_workingDirectory.getChildFile("recordings");
    if (!folder.createDirectory())
        return true;
    auto const file = folder.getChildFile(juce::File::createLegalFileName(layer->name()) + ".wav");
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file, STREAM_BUFFER);
    if (!stream->openedOk())
        return true;
    auto* format = library->m_formatManager.findFormatForFileExtension("wav");
    if (format == nullptr)
        return true;
    int const channels = 2 * layer->polyphony();
    double const rate = layer->sampleRate > 0.0 ? layer->sampleRate : 48000.0;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), rate, (unsigned) channels, 16, {}, 0));
    if (writer == nullptr)
        return true;
    stream.release(); // the writer owns it now

    auto recording = std::make_unique<Recording>();
    recording->layer = layer;
    recording->recorder->buffer.setSize(channels, std::max(layer->blockSize, 1));
    recording->writer =
        std::make_unique<juce::AudioFormatWriter::ThreadedWriter>(writer.release(), recording->thread, FIFO_SAMPLES);
    recording->thread.startThread();
    {
        juce::ScopedLock hold(recording->recorder->lock);
        recording->recorder->activeWriter = recording->writer.get();
    }
    layer->pendingRecorder.store(recording->recorder);
    m_recording = std::move(recording);
    return true;
}

void PluginEditor::KeyListener::stopRecording()
{
    if (m_recording == nullptr)
        return;
    auto const instrument = m_editor.m_processor.instrument();
    bool const layerLives = instrument != nullptr
                            && std::any_of(instrument->layers.begin(), instrument->layers.end(),
                                           [&](auto const& l) { return l.get() == m_recording->layer; });
    if (layerLives)
        m_recording->layer->pendingRecorder.store(nullptr);
    auto recorder = m_recording->recorder;
    m_recording.reset(); // the file is complete from here on
    m_retired.push_back(std::move(recorder));
    startTimer(kRetireCheckMs);
}

void PluginEditor::KeyListener::timerCallback()
{
    // Only this list holds a recorder once the audio thread has dropped its copy.
    std::erase_if(m_retired, [](auto const& r) { return r.use_count() == 1; });
    if (m_retired.empty())
        stopTimer();
}

bool PluginEditor::KeyListener::keyStateChanged(bool isKeyDown, juce::Component*)
{
    bool const held = m_isSpaceDown();
    if (held && !m_spaceDown)
        m_spaceDown = true;
    else if (!held && m_spaceDown)
        m_spaceDown = false;
    else
        return false;
    if (!isKeyDown)
        return true;
    audition();
    return true;
}

void PluginEditor::KeyListener::audition()
{
    auto const instrument = m_editor.m_processor.instrument();
    if (instrument == nullptr)
        return;
    auto* renderer = instrument->soundRenderer();
    if (renderer->isPlaying())
    {
        renderer->stopRequested.store(true, std::memory_order_release);
        return;
    }
    auto const& selected = m_editor.m_samplingView.m_selectedSounds;
    if (selected.empty())
        return;
    if (auto sound = selected.front().lock())
        renderer->start(std::move(sound));
}
} // namespace ombrix::ui
