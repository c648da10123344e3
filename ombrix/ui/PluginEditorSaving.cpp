// The toolbar's saving of instruments and samples maps, with its questions.

#include "ombrix/ui/PluginEditor.h"

#include "ombrix/FileUtils.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/LibraryComponent.h"

namespace ombrix::ui
{
namespace
{
namespace editor_saving
{
// Size in bytes of the stream's write buffer.
constexpr int kBuffer = 16384;
constexpr int kQuestionWidth = 480;
constexpr int kQuestionHeight = 360;

/** Opens file for writing from its start; null (logged) when it cannot be opened. */
std::unique_ptr<juce::FileOutputStream> openForWriting(juce::File const& file)
{
    // JUCE opens an existing file with the position at its end, which is why the position is moved
    // below.
    auto out = std::make_unique<juce::FileOutputStream>(file, kBuffer);
    if (out->failedToOpen())
    {
        log().error("Failed to open {0} for writing: {1}", file.getFullPathName().toStdString(),
                    out->getStatus().getErrorMessage().toStdString());
        return nullptr;
    }
    // The order matters: truncate() cuts at the current position, so it must follow the move to 0.
    // Without the move the new data would be appended, and without the cut the tail of a longer
    // old file would remain. The previous contents are gone once this function returns a stream.
    out->setPosition(0);
    out->truncate();
    return out;
}

/** Flushes out; false (logged) when anything written was lost. */
bool completed(juce::FileOutputStream& out, juce::File const& file)
{
    // Has to come after the last write, because up to kBuffer bytes may still be waiting in memory
    // and a full disk may show up only now.
    if (LibraryComponent::finishWriting(out))
        return true;
    log().error("Failed to write {0}: {1}", file.getFullPathName().toStdString(),
                out.getStatus().getErrorMessage().toStdString());
    return false;
}

// Returns a new component that the caller passes straight to m_overlay.show. The flags choose
// which buttons it offers.
Foreground::Message* saveFailed(juce::String const& text, unsigned flags)
{
    return new Foreground::Message("Save Failed", text, juce::MessageBoxIconType::WarningIcon, flags,
                                   PluginEditor::MESSAGE_WIDTH, PluginEditor::MESSAGE_HEIGHT);
}

constexpr unsigned kWithLogs = Foreground::Message::OK | Foreground::Message::LOGS_LINK;
} // namespace editor_saving
} // namespace

// Returns a reference to one function shared by all toolbars, so assigning to it replaces the
// check everywhere. The default refuses an empty path. For a file that does not exist yet, JUCE
// looks at the parent folder instead, so new names pass in a writable folder.
std::function<bool(juce::File const&)>& PluginEditor::Toolbar::writeAccess()
{
    static std::function<bool(juce::File const&)> check = [](juce::File const& file) {
        return file.getFullPathName().isNotEmpty() && file.hasWriteAccess();
    };
    return check;
}

// Writes the map to file and makes that file the map's own. Returns false for a null map, a file
// that cannot be opened or an incomplete write. It shows no message itself, so callers decide what
// the user sees.
bool PluginEditor::Toolbar::saveSampling(juce::File const& file, Sounds::Map* map, bool)
{
    using namespace editor_saving;
    if (map == nullptr)
        return false;
    auto out = openForWriting(file);
    if (out == nullptr)
        return false;
    Instrument::write(*map, *out);
    if (!completed(*out, file))
    {
        map->modified = true; // what is on disk is not the map
        return false;
    }
    // Set after the write has completed, so a failed save under a new name leaves the map tied to
    // its earlier file.
    map->file = file.getFullPathName();
    // The layer's list shows the map's new name.
    if (auto* panel = m_editor.m_instrumentView.m_pLayers->findProperties(nullptr))
        panel->update();
    return true;
}

// Runs as a chain of checks: write access, a place inside the library, consent to overwrite, then
// modified samples maps. A check that needs an answer shows a question and returns, and the answer
// calls this method again from the top. With two modified maps that the user embeds, the first
// pass asks about one, the second about the other, and the third writes the instrument.
void PluginEditor::Toolbar::saveInstrument(juce::File const& file, bool confirmOverwrite)
{
    using namespace editor_saving;
    juce::Component::SafePointer<Toolbar> self(this);
    // Runs a step later on the message thread and hands it the toolbar, or drops it if the toolbar
    // is gone. Steps use that parameter and capture no this, which could be dangling by then.
    auto post = [self](std::function<void(Toolbar&)> step) {
        juce::MessageManager::callAsync([self, step] {
            if (self != nullptr)
                step(*self);
        });
    };
    auto* library = lib::instance();
    if (!writeAccess()(file))
    {
        post([](Toolbar& t) {
            t.m_editor.m_overlay.show(saveFailed("Write access to the file has been denied.", Foreground::Message::OK),
                                      true, true, nullptr);
        });
        return;
    }
    // An empty relative path is taken to mean that the file lies outside the library's root.
    if (library == nullptr || library->toRelative(file, Resource::Library).isEmpty())
    {
        auto const folder = library != nullptr ? library->getRoot(Resource::Library).getFullPathName() : juce::String();
        post([folder](Toolbar& t) {
            t.m_editor.m_overlay.show(
                saveFailed("The file to be saved should be in " + folder + " directory", Foreground::Message::OK), true,
                true, nullptr);
        });
        return;
    }
    // Callers pass false once the user has agreed, or when resuming after a samples map question,
    // so the overwrite question does not come up again.
    if (confirmOverwrite && file.getFullPathName().isNotEmpty() && file.exists())
    {
        auto* question = new Foreground::Message("Confirm Overwrite", {}, juce::MessageBoxIconType::QuestionIcon,
                                                 Foreground::Message::YES_NO, MESSAGE_WIDTH, MESSAGE_HEIGHT);
        question->m_triple = Foreground::Message::Triple {
            FileUtils::displayName(file.getFileNameWithoutExtension(), 3),
            FileUtils::displayRelativePath(library->toRelative(file.getParentDirectory(), Resource::Library), 3),
            "Do you wish to overwrite it?", false
        };
        m_editor.m_overlay.show(question, true, true, [post, file](juce::Component* c) {
            auto const* message = dynamic_cast<Foreground::Message*>(c);
            // Result 1 is the one answer that goes on. Any other way of closing the question ends
            // the save with nothing written.
            if (message != nullptr && message->m_result == 1)
                post([file](Toolbar& t) { t.saveInstrument(file, false); });
        });
        return;
    }

    // A re-entered step may find another instrument loaded meanwhile, or none: it saves
    // what is loaded now, and nothing without an instrument.
    auto const instrument = m_editor.m_processor.instrument();
    if (instrument == nullptr)
        return;
    for (size_t i = 0; i < instrument->layers.size(); ++i)
        for (auto const& map : instrument->layers[i]->sounds.maps)
            if (map != nullptr && map->modified)
            {
                // Held weakly, so a question still in the queue does not keep a map alive after it
                // has been removed from its layer.
                std::weak_ptr<Sounds::Map> weak = map;
                int const layer = (int) i;
                post([weak, layer, file](Toolbar& t) {
                    if (auto const m = weak.lock())
                        t.askAboutSamplesMap(layer, m, file);
                });
                // One map is asked about per pass. Saving resumes when the answer re-enters
                // saveInstrument.
                return;
            }

    instrument->file = file;
    auto out = openForWriting(file);
    // Stays false if the file could not be opened, so that case and an incomplete write share the
    // message below.
    bool written = false;
    if (out != nullptr)
    {
        instrument->write(*out);
        written = completed(*out, file);
    }
    if (!written)
    {
        post([](Toolbar& t) {
            t.m_editor.m_overlay.show(saveFailed("See log for additional information", kWithLogs), true, true, nullptr);
        });
        return;
    }
    // The file name may have changed, and the Library button shows it.
    update();
}

// Asks what to do with one modified map before the instrument is saved. The map must not be null.
// instrumentFile is carried along so that the answer can resume saveInstrument with the same
// target.
void PluginEditor::Toolbar::askAboutSamplesMap(int layer, std::shared_ptr<Sounds::Map> const& map,
                                               juce::File const& instrumentFile)
{
    using namespace editor_saving;
    auto* library = lib::instance();
    // map->file is a string and empty for a map that was never saved. In that case mapFile stays
    // an empty File, which rules out the answers that need a path.
    bool const hasFile = map->file.isNotEmpty();
    auto const mapFile = hasFile ? juce::File(map->file) : juce::File();
    auto* question =
        new Foreground::Message("Samples Map Changed", {}, juce::MessageBoxIconType::QuestionIcon,
                                Foreground::Message::YES_NO | Foreground::Message::THIRD | Foreground::Message::FOURTH,
                                kQuestionWidth, kQuestionHeight);
    juce::String sentence;
    // The missing file is tested first, because the write check refuses an empty path and would
    // wrongly report it as read only.
    if (!hasFile)
        sentence = "The samples map has never been saved, so it can only be embedded or its changes ignored.";
    else if (writeAccess()(mapFile))
        sentence = "If you choose to overwrite, any instrument using this samples map will be affected.";
    else
        sentence = "Overwrite is disabled as the file is read only.";
    juce::String const fixed =
        "\n\n- Alternatively, you may choose to save the samples map under a different name."
        "\n\n- Finally you may choose to embed the samples within the instrument in which case it will be used by "
        "this instrument only"
        "\n\n- If you choose to ignore, changes will not be saved";
    // Layers are counted from 0 in the code and from 1 on screen, so layer 0 is shown as "L1".
    question->m_triple = Foreground::Message::Triple {
        "L" + juce::String(layer + 1) + " - " + FileUtils::displayName(mapFile.getFileNameWithoutExtension(), 3),
        library != nullptr && hasFile
            ? FileUtils::displayRelativePath(library->toRelative(mapFile.getParentDirectory(), Resource::SampleMaps), 3)
            : juce::String(),
        sentence + fixed, true
    };
    // The order is tied to the switch below: button 0 answers with result 1, button 1 with 2, and
    // so on. Move a caption and its case together. There are four captions, so m_buttons must not
    // hold more.
    char const* const captions[] = { "Overwrite", "New", "Embed", "Ignore" };
    for (size_t i = 0; i < question->m_buttons.size(); ++i)
        question->m_buttons[i].setButtonText(captions[i]);
    // Result 1 writes to mapFile, so it must not be offered without a path or without write
    // access.
    if (!hasFile || !writeAccess()(mapFile))
        question->m_buttons[0].setEnabled(false);
    // A map without a file has no folder for a new name either.
    if (!hasFile)
        question->m_buttons[1].setEnabled(false);

    juce::Component::SafePointer<Toolbar> self(this);
    std::weak_ptr<Sounds::Map> weak = map;
    // The toolbar and the map can both vanish while the question is open. If either has, the
    // answer is dropped and the instrument is not saved.
    m_editor.m_overlay.show(question, true, false, [self, weak, mapFile, instrumentFile](juce::Component* c) {
        auto const* message = dynamic_cast<Foreground::Message*>(c);
        auto const m = weak.lock();
        if (self == nullptr || message == nullptr || m == nullptr)
            return;
        // Resumes the interrupted save from the message queue, after the overlay's callback has
        // returned. The overwrite question is skipped, having been dealt with before this one.
        auto again = [self, instrumentFile] {
            juce::MessageManager::callAsync([self, instrumentFile] {
                if (self != nullptr)
                    self->saveInstrument(instrumentFile, false);
            });
        };
        switch (message->m_result)
        {
            case 1:
                // The result is not needed here: after a failed write the map is still marked
                // modified, so the resumed save asks about it again.
                self->saveSampling(mapFile, m.get());
                again();
                break;
            case 2:
                // The name prompt uses the same overlay that is now closing, so it is posted to
                // open after this callback has ended.
                juce::MessageManager::callAsync([self, weak, mapFile, again] {
                    auto const target = weak.lock();
                    if (self == nullptr || target == nullptr)
                        return;
                    auto const initial = "NEW_" + FileUtils::displayName(mapFile.getFileNameWithoutExtension(), 3);
                    self->m_editor.m_overlay.show(
                        new Foreground::TextInput(initial,
                                                  [self, weak, mapFile, again](juce::String const& name) {
                                                      auto const renamed = weak.lock();
                                                      if (self == nullptr || renamed == nullptr)
                                                          return;
                                                      // The new file goes beside the old one with the
                                                      // extension added: typing Pad gives Pad.osamp in the
                                                      // same folder.
                                                      self->saveSampling(mapFile.getSiblingFile(name + ".osamp"),
                                                                         renamed.get());
                                                      again();
                                                  }),
                        true, false, nullptr);
                });
                break;
            case 3:
                // Clearing modified is what lets the resumed save pass this map. The embedded flag
                // marks it as belonging inside the instrument.
                m->embedded = true;
                m->modified = false;
                again();
                break;
            case 4:
                // Clears the mark alone. The map in memory keeps its edits, and its file is left
                // untouched.
                m->modified = false;
                again();
                break;
            // Closing without one of the four answers abandons the whole save, and the map stays
            // modified.
            default: break;
        }
    });
}

// Lets the user choose a target, starting in the current instrument's folder, and passes it to
// saveInstrument with the overwrite question enabled. An empty m_chosen means nothing was picked.
void PluginEditor::Toolbar::saveInstrumentAs()
{
    auto const instrument = m_editor.m_processor.instrument();
    if (instrument == nullptr)
        return;
    auto* panel = new LibraryComponent::SaveAs(m_editor, LibraryComponent::Class::InstrumentsRoot,
                                               instrument->file.getParentDirectory());
    juce::Component::SafePointer<Toolbar> self(this);
    m_editor.m_overlay.show(panel, true, true, [self](juce::Component* c) {
        auto const* saveAs = dynamic_cast<LibraryComponent::SaveAs*>(c);
        if (self == nullptr || saveAs == nullptr || saveAs->m_chosen == juce::File())
            return;
        auto const chosen = saveAs->m_chosen;
        juce::MessageManager::callAsync([self, chosen] {
            if (self != nullptr)
                self->saveInstrument(chosen, true);
        });
    });
}

// Works on the map shown in the sampling view when the panel opens. The weak pointer keeps to that
// map even if the view moves to another one meanwhile.
void PluginEditor::Toolbar::saveSamplingAs()
{
    auto const map = m_editor.m_samplingView.m_samplesMap.lock();
    if (map == nullptr)
        return;
    auto* panel = new LibraryComponent::SaveAs(m_editor, LibraryComponent::Class::SamplesMapsRoot,
                                               juce::File(map->file).getParentDirectory());
    juce::Component::SafePointer<Toolbar> self(this);
    std::weak_ptr<Sounds::Map> weak = map;
    m_editor.m_overlay.show(panel, true, true, [self, weak](juce::Component* c) {
        auto const* saveAs = dynamic_cast<LibraryComponent::SaveAs*>(c);
        auto const m = weak.lock();
        if (self == nullptr || saveAs == nullptr || m == nullptr || saveAs->m_chosen == juce::File())
            return;
        // No overwrite question is asked on this route; the chosen name goes through makeUnique
        // instead. Saving happens directly in the closing callback, and just the failure message
        // is posted, since it needs the overlay again.
        if (!self->saveSampling(FileUtils::makeUnique(saveAs->m_chosen), m.get()))
        {
            juce::MessageManager::callAsync([self] {
                if (self != nullptr)
                    self->m_editor.m_overlay.show(
                        editor_saving::saveFailed("Failed to save samples map", editor_saving::kWithLogs), true, true,
                        nullptr);
            });
        }
    });
}
} // namespace ombrix::ui
