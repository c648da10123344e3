/*
 * Builds the library panel and carries out the actions its tree and buttons start. The constructor
 * binds each action to a callback of the tree, and the import and convert buttons go through those
 * same callbacks, so replacing one redirects its button too. Creating a folder or instrument asks
 * for a name on the overlay and acts on the message thread; imports, exports and conversions run
 * as a task whose outcome members are read by a close callback. Those members hold one outcome at
 * a time, so each task resets the ones it uses before working. Callbacks that may outlive the
 * panel hold a SafePointer and test it first.
 */
#include "ombrix/ui/LibraryComponent.h"

#include "kormi/Strings.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Packages.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/ForegroundProgress.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/zsf.h"

#include <stdexcept>

namespace ombrix::ui
{
namespace
{
namespace library_panel
{
constexpr float kCorner = 7.0f;
constexpr float kTitleFont = 18.0f;
constexpr int kSearchGap = 3;
// The kAfter values run from the top of one widget to the top of the next, not from its bottom
// edge. With SEARCH_HEIGHT 32 and BUTTON_HEIGHT 26 the visible gaps are 53 - 32 = 21, 33 - 26 = 7
// and 40 - 26 = 14, so a change to either height changes the gaps unless these follow.
constexpr int kAfterSearch = 53;
constexpr int kAfterSfz = 33;
constexpr int kAfterKmp = 40;
constexpr int kPromptColumn = 1;

/** Takes n from the top of what is left of a height, never more than is left. */
int take(int& left, int n)
{
    // Once left is used up this yields 0, so later widgets stop moving down. With 40 left, steps
    // of 3, 53 and 33 give 3, 37 and 0.
    int const taken = std::min(left, n);
    left -= taken;
    return taken;
}
} // namespace library_panel
} // namespace

LibraryComponent::LibraryComponent(PluginEditor& editor, Class cls) : m_editor(editor), m_tree(editor.m_processor, cls)
{
    using kormi::ui::zsf;
    m_chooseFiles = [](Chooser const& c, Chosen done) {
        // The dialog is asynchronous, so the chooser has to outlive this call. The callback's copy
        // of the shared pointer keeps it alive until the dialog has closed.
        auto chooser = std::make_shared<juce::FileChooser>(c.title, juce::File(), c.pattern);
        chooser->launchAsync(c.flags, [chooser, done](juce::FileChooser const& fc) {
            auto const results = fc.getResults();
            juce::Array<juce::File> files;
            for (auto const& f : results)
                if (f != juce::File())
                    files.add(f);
            // A cancelled dialog ends here without calling done, so a caller must not count on
            // done to learn of a cancel.
            if (!files.isEmpty())
                done(files);
        });
    };

    // Only the samples-map panel gets a search box and buttons. For the other class m_search stays
    // null, which resized() uses to tell the two layouts apart, and the three buttons are never
    // made visible.
    if (cls == Class::SamplesMapsRoot)
    {
        m_tree.m_pChild->columnCount = 1;
        m_search = std::make_unique<SearchComponent>(&m_tree);
        kormi::ui::grabKeyboardFocus(*m_search->m_editor);
        addAndMakeVisible(*m_search);

        m_importSfz.setButtonText("Import SFZ");
        m_importKmp.setButtonText("Import KMP");
        m_convertAudio.setButtonText("Convert Audio");
        for (auto* b : { &m_importSfz, &m_importKmp, &m_convertAudio })
            addAndMakeVisible(*b);
        // Copied into both import buttons' handlers. It may hold this directly because the buttons
        // are members and can't click after the panel has gone; the file dialog can still be open
        // then, so its callback goes through self.
        auto importWith = [this](juce::String const& title, juce::String const& pattern) {
            juce::Component::SafePointer<LibraryComponent> self(this);
            m_chooseFiles({ title, pattern,
                            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                | juce::FileBrowserComponent::canSelectMultipleItems },
                          [self](juce::Array<juce::File> const& files) {
                              if (self == nullptr || !self->m_tree.importFiles)
                                  return;
                              // Needs to be a named, non-const variable because the tree's
                              // importFiles callback takes the folder by non-const reference.
                              auto folder = dev::LibraryTree::folderOf(Class::SamplesMapsRoot);
                              self->m_tree.importFiles(files, folder);
                          });
        };
        m_importSfz.onClick = [importWith] { importWith("Select SFZ File(s)", "*.sfz"); };
        m_importKmp.onClick = [importWith] { importWith("Select KMP File(s)", "*.kmp"); };
        m_convertAudio.onClick = [this] { showConvertMenu(); };
    }

    m_tree.rebuild();
    addAndMakeVisible(m_tree);

    // These lambdas hold this without a guard, since the tree that owns them is a member of the
    // panel. The pop-up menu and the dialogs look the callbacks up when they are used, not when
    // they are built.
    m_tree.createDirectory = [this](juce::File const& f) { createDirectory(f); };
    m_tree.createInstrument = [this](juce::File const& f, bool drums) { createInstrument(f, drums); };
    m_tree.importFiles = [this](juce::Array<juce::File> const& files, juce::File& folder) {
        importFiles(files, folder);
    };
    m_tree.convertAudio = [this](juce::File const& f, int format, bool instruments) {
        convertAudio(f, format, instruments);
    };
    m_tree.exportItem = [this](juce::File const& f, bool encrypted) { exportItem(f, encrypted); };
    m_tree.importNative = [this](juce::File const& f) { importNative(f); };

    // Added after the other children so that it lies above them, and hidden until something is
    // shown on it.
    addChildComponent(m_foreground);
    // Comes last because the change of size calls resized(), which places the children and picks
    // its layout by whether m_search exists.
    setBounds(getX(), getY(), zsf::scaled(WIDTH), zsf::scaled(HEIGHT));
}

LibraryComponent::~LibraryComponent()
{
    // The search's thread stops before anything it points to goes, and a task still
    // running ends before the members it writes.
    m_search.reset();
    // Cleared before hide() so that no close callback is left there to run on a panel that is
    // being destroyed.
    m_foreground.m_onClose = nullptr;
    m_foreground.hide();
}

juce::PopupMenu LibraryComponent::convertMenu()
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    juce::PopupMenu menu;
    // Counts along with the names below, so their order fixes the codes handed to convertAudio():
    // 0 for WAV, 1 for AIFF, 2 for FLAC. Reordering the list without changing the converter would
    // write the wrong format.
    int format = 0;
    for (auto const* name : { "WAV", "AIFF", "FLAC" })
    {
        // format is captured by value; a reference would leave every item with a dangling counter.
        // The closing false makes convertAudio() look for samples maps and not instruments, here
        // below the whole samples-map folder.
        menu.addItem(name, [self, format] {
            if (self != nullptr && self->m_tree.convertAudio)
                self->m_tree.convertAudio(dev::LibraryTree::folderOf(Class::SamplesMapsRoot), format, false);
        });
        ++format;
    }
    return menu;
}

void LibraryComponent::showConvertMenu()
{
    // Giving the panel as parent shows the menu inside it and not in a desktop window of its own.
    // The call returns at once, and the chosen item's action runs later.
    convertMenu().showMenuAsync(juce::PopupMenu::Options().withParentComponent(this).withStandardItemHeight(
        kormi::ui::zsf::halfScaled(dev::LibraryTree::MENU_ITEM_HEIGHT)));
}

void LibraryComponent::paint(juce::Graphics& g)
{
    using kormi::ui::zsf;
    auto const& palette = editorSkin();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zsf::scaled(library_panel::kCorner));
    g.setFont(g.getCurrentFont().boldened().withHeight(zsf::halfScaled(library_panel::kTitleFont)));
    g.setColour(palette.foreground_font);
    int const inset = zsf::scaled(BORDER);
    // The title is the component's name, so it changes with setName(). The size is clamped at 0
    // because a panel smaller than its two insets would otherwise give a negative width or height.
    g.drawText(getName(), inset, inset, std::max(0, getWidth() - 2 * inset), std::max(0, getHeight() - 2 * inset),
               juce::Justification::centredTop, true);
}

void LibraryComponent::resized()
{
    using kormi::ui::zsf;
    using library_panel::take;
    int const W = getWidth(), H = getHeight();
    int const aw = std::max(0, W - 2 * BORDER), ah = std::max(0, H - 2 * BORDER);
    // Limited to ah so that h0 can't become negative; take() relies on starting with a height of 0
    // or more.
    int const t = std::min(ah, zsf::scaled(TITLE_HEIGHT));
    int const y0 = BORDER + t, h0 = ah - t;
    if (m_search == nullptr)
    {
        m_tree.setBounds(BORDER, y0, aw, h0);
    }
    else
    {
        // The left third holds the search and buttons, the rest the tree. For a width of 852, aw
        // is 838 and d is 279, so L is 272 and treeX 286: the search spans 7 to 279 and the tree
        // starts at 293, two borders further on. When d is smaller than BORDER the min() calls
        // bring L to 0 instead of a negative width.
        int const d = aw / 3;
        int const L = aw - std::min(aw, aw - d + BORDER);
        int const treeX = std::min(aw, d + BORDER);
        m_tree.setBounds(BORDER + treeX, y0, aw - treeX, h0);
        // Buttons are inset by a sixth of the column on both sides. With L = 272 that is 45, so bx
        // is 52 and bw 182; subtracting the rounded sixth twice keeps them centred.
        int const bx = BORDER + L / 6, bw = L - 2 * (L / 6);
        // left and y move together through take(). With room to spare the search sits at y0 + 3
        // and the buttons at y0 + 56, y0 + 89 and y0 + 129. In a low panel they pile up at the
        // bottom edge at full height.
        int left = h0, y = y0;
        y += take(left, library_panel::kSearchGap);
        m_search->setBounds(BORDER, y, L, SEARCH_HEIGHT);
        y += take(left, library_panel::kAfterSearch);
        m_importSfz.setBounds(bx, y, bw, BUTTON_HEIGHT);
        y += take(left, library_panel::kAfterSfz);
        m_importKmp.setBounds(bx, y, bw, BUTTON_HEIGHT);
        y += take(left, library_panel::kAfterKmp);
        m_convertAudio.setBounds(bx, y, bw, BUTTON_HEIGHT);
    }
    // Covers the whole panel, title and borders included, so a shown overlay lies over all the
    // controls.
    m_foreground.setBounds(0, 0, W, H);
}

bool LibraryComponent::finishWriting(juce::FileOutputStream& out)
{
    // The stream buffers its writes, so the status and the file's size mean nothing until the
    // buffer is flushed.
    out.flush();
    // The size can equal the position only if the stream wrote from the start of an empty or
    // truncated file and stands at its end. A caller that reuses an existing file has to truncate
    // it first.
    return out.getStatus().wasOk() && out.getFile().getSize() == out.getPosition();
}

void LibraryComponent::postFailure(juce::String const& title)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    // The panel may be deleted between posting and running, so self is tested inside the posted
    // call. The title is copied, which lets a caller pass m_errorText even though the next task
    // clears it.
    juce::MessageManager::callAsync([self, title] {
        if (self == nullptr)
            return;
        self->m_foreground.show(new Foreground::Message(title, "See log for additional information",
                                                        juce::MessageBoxIconType::WarningIcon,
                                                        Foreground::Message::OK | Foreground::Message::LOGS_LINK,
                                                        FAILURE_WIDTH, FAILURE_HEIGHT),
                                true, true, nullptr);
    });
}

void LibraryComponent::showNotice(juce::String const& text, juce::Point<int> localPosition)
{
    // Without a tooltip window the notice is dropped silently, so nothing may depend on the user
    // having seen it.
    if (auto* tips = kormi::ui::TooltipWindow::instance())
    {
        tips->m_holdMs = NOTICE_MS;
        tips->displayTip(localPointToGlobal(localPosition), text);
    }
}

//==============================================================================
// Creating folders and instruments

void LibraryComponent::createDirectory(juce::File const& folder)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    m_foreground.show(
        new Foreground::TextInput("MyDirectory",
                                  [self, folder](juce::String const& name) {
                                      if (self == nullptr)
                                          return;
                                      auto const target = folder.getChildFile(name);
                                      // This test has to come before createDirectory(), which
                                      // reports success for a directory that already exists; a
                                      // duplicate name would otherwise go by without a notice.
                                      if (target.getFullPathName().isNotEmpty() && target.exists())
                                      {
                                          self->showNotice("A directory with this name already exists");
                                          return;
                                      }
                                      auto const result = target.createDirectory();
                                      if (result.failed())
                                      {
                                          log().critical("Failed to create directory {0}: {1}", kormi::pathOf(target),
                                                         result.getErrorMessage().toStdString());
                                          self->showNotice("Failed to create directory: " + result.getErrorMessage());
                                      }
                                  }),
        true, true, nullptr);
}

void LibraryComponent::createInstrument(juce::File const& folder, bool drums)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    m_foreground.show(new Foreground::TextInput("MyInstrument",
                                                [self, folder, drums](juce::String const& name) {
                                                    if (self == nullptr)
                                                        return;
                                                    auto const target = folder.getChildFile(name + ".oinst");
                                                    // An existing file is refused here, so the write
                                                    // below starts with a new file and finishWriting()
                                                    // can compare its size with the position.
                                                    if (target.getFullPathName().isNotEmpty() && target.exists())
                                                    {
                                                        self->showNotice("An instrument with this name already exists");
                                                        return;
                                                    }
                                                    auto instrument = std::make_shared<Instrument>();
                                                    instrument->initialise();
                                                    if (drums)
                                                        instrument->kindFlags = Instrument::percussion;
                                                    instrument->addLayer(Instrument::createDefaultSynth(0, drums));
                                                    Instrument::finalizeInstrumentInstance(instrument.get());
                                                    instrument->createCCParameters();
                                                    // Set before the instrument is handed over, so the
                                                    // processor receives one that already knows its
                                                    // file.
                                                    instrument->file = target;
                                                    self->m_editor.m_processor.setInstrument(instrument);

                                                    juce::FileOutputStream out(target, WRITE_BUFFER);
                                                    // A failed open and an incomplete write both end
                                                    // with written false and share the failure path
                                                    // below.
                                                    bool written = out.openedOk();
                                                    if (written)
                                                    {
                                                        instrument->write(out);
                                                        written = finishWriting(out);
                                                    }
                                                    if (!written)
                                                    {
                                                        log().critical("Failed to open {0} for writing: {1}",
                                                                       kormi::pathOf(target),
                                                                       out.getStatus().getErrorMessage().toStdString());
                                                        // Tested again because setInstrument() and the write
                                                        // have run since the first test; the log entry above
                                                        // needs no panel and is made either way.
                                                        if (self != nullptr)
                                                            self->postFailure("Failed to Create Instrument");
                                                    }
                                                }),
                      true, true, nullptr);
}

//==============================================================================
// Imports and exports

void LibraryComponent::importFiles(juce::Array<juce::File> const& files, juce::File const& folder)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    // Copies files and folder because the task runs after this call has returned and the caller's
    // references may be gone. It uses this and not self, since a SafePointer belongs to the
    // message thread; the destructor hides the overlay before the members go.
    auto task = [this, files, folder](IProgress* progress) {
        m_lastImported = juce::File();
        m_severalFiles = files.size() > 1;
        m_succeeded = true;
        for (auto const& file : files)
        {
            // Directories are skipped without counting as a failure, though they do count towards
            // m_severalFiles.
            if (file.isDirectory())
                continue;
            // "kick.sfz" becomes "kick.osamp" in folder. The name is recorded before the import
            // and also for a file with another extension, which nothing imports, so the close
            // callback checks that the file exists.
            m_lastImported = folder.getChildFile(file.getFileNameWithoutExtension() + ".osamp");
            try
            {
                if (file.hasFileExtension("sfz"))
                    m_succeeded = Importer::samplesMapFromSFZ(file, m_lastImported, progress);
                else if (file.hasFileExtension("kmp"))
                    m_succeeded = Importer::samplesMapFromKMP(file, m_lastImported, progress);
            }
            catch (std::runtime_error const& e)
            {
                log().critical("{0}", e.what());
                m_succeeded = false;
            }
            // Stops at the first failure, which also keeps a later success from overwriting
            // m_succeeded. Maps imported before it stay in the folder.
            if (!m_succeeded)
                break;
        }
    };
    m_foreground.show(new Foreground::Progress("Importing Samples Map...", {}, std::move(task)), true, false,
                      [self](juce::Component*) {
                          if (self == nullptr)
                              return;
                          if (!self->m_succeeded)
                          {
                              self->postFailure("Failed to Import");
                              return;
                          }
                          // A single imported map is opened as if it had been double-clicked.
                          // After several files none is opened, as there is no one map to prefer.
                          auto const imported = self->m_lastImported;
                          if (imported != juce::File() && imported.exists() && !self->m_severalFiles
                              && self->m_tree.itemDoubleClicked)
                              self->m_tree.itemDoubleClicked(imported);
                      });
}

void LibraryComponent::exportItem(juce::File const& item, bool encrypted)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    m_chooseFiles(
        { "Export to", "*.onzp",
          juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
              | juce::FileBrowserComponent::warnAboutOverwriting },
        [self, item, encrypted](juce::Array<juce::File> const& chosen) {
            if (self == nullptr || chosen.isEmpty())
                return;
            auto const package = chosen.getFirst();
            // The task gets a plain pointer because a SafePointer may not be used off the message
            // thread.
            auto* panel = self.getComponent();
            auto task = [panel, item, encrypted, package](IProgress* progress) {
                panel->m_errorText.clear();
                // Stays false until the package file is open, so a failure while instruments are
                // being added leaves an existing file of that name untouched.
                bool opened = false;
                try
                {
                    juce::ZipFile::Builder builder;
                    std::set<juce::File> added;
                    if (item.isDirectory())
                    {
                        // Searches subfolders too, with the exported folder as the base of every
                        // instrument. A single instrument is based on its parent directory
                        // instead.
                        for (auto const& entry :
                             juce::RangedDirectoryIterator(item, true, "*.oinst", juce::File::findFiles))
                            Exporter::addInstrument(builder, added, item, entry.getFile(), false, encrypted);
                    }
                    else
                    {
                        Exporter::addInstrument(builder, added, item.getParentDirectory(), item, true, encrypted);
                    }
                    juce::FileOutputStream out(package, WRITE_BUFFER);
                    if (out.failedToOpen())
                    {
                        log().error("Failed to open {0} for writing: {1}", kormi::pathOf(package),
                                    out.getStatus().getErrorMessage().toStdString());
                        throw std::runtime_error("Failed to open bundle file for writing");
                    }
                    opened = true;
                    // A FileOutputStream on an existing file starts at its end. Without going back
                    // to 0 and truncating, the new package would be appended to the one being
                    // overwritten.
                    out.setPosition(0);
                    out.truncate();
                    double* fraction = progress != nullptr ? &progress->value() : nullptr;
                    bool const written = builder.writeToStream(out, fraction);
                    // finishWriting() comes first so that the stream is flushed even when the
                    // builder has already reported a failure.
                    if (!finishWriting(out) || !written)
                    {
                        log().critical("Failed to write {0}: {1}", kormi::pathOf(package),
                                       out.getStatus().getErrorMessage().toStdString());
                        throw std::runtime_error("Export Failed");
                    }
                }
                catch (std::runtime_error const& e)
                {
                    // A non-empty m_errorText is the only sign of failure the close callback gets,
                    // and it becomes the message's title. The stream was closed when the try block
                    // was left, so the file can be deleted on platforms that refuse to delete an
                    // open one.
                    panel->m_errorText = e.what();
                    // A partial package is no package.
                    if (opened)
                        package.deleteFile();
                }
            };
            self->m_foreground.show(new Foreground::Progress("Native Export", "Please Wait...", std::move(task)), true,
                                    false, [self](juce::Component*) {
                                        if (self != nullptr && self->m_errorText.isNotEmpty())
                                            self->postFailure(self->m_errorText);
                                    });
        });
}

void LibraryComponent::importNative(juce::File const& folder)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    m_chooseFiles(
        { "Import", "*.onzp", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
        [self, folder](juce::Array<juce::File> const& chosen) {
            if (self == nullptr || chosen.isEmpty())
                return;
            auto const package = chosen.getFirst();
            auto* panel = self.getComponent();
            auto task = [panel, package, folder](IProgress* progress) {
                panel->m_errorText.clear();
                try
                {
                    // The import can fail by a Result or by an exception, and both end up in
                    // m_errorText. A failed juce::Result always carries some text, so the close
                    // callback's test for a non-empty string catches it.
                    if (auto const imported = Importer::native(package, folder, progress, nullptr); imported.failed())
                        panel->m_errorText = imported.getErrorMessage();
                }
                catch (std::runtime_error const& e)
                {
                    panel->m_errorText = e.what();
                }
            };
            self->m_foreground.show(new Foreground::Progress("Native Import", "Please Wait...", std::move(task)), true,
                                    false, [self](juce::Component*) {
                                        if (self != nullptr && self->m_errorText.isNotEmpty())
                                            self->postFailure(self->m_errorText);
                                    });
        });
}

//==============================================================================
// Conversion

void LibraryComponent::convertAudio(juce::File const& item, int format, bool instruments)
{
    juce::Component::SafePointer<LibraryComponent> self(this);
    // Taken here, on the message thread, and copied into the task. It is a snapshot: instruments
    // loaded after this point are not in it.
    auto const inUse = gatherInUse();
    auto task = [this, item, format, instruments, inUse](IProgress* progress) {
        m_succeeded = true;
        std::set<juce::File> done;
        if (!item.isDirectory())
        {
            // Validates first and converts only if that succeeds, so a refused file is left as it
            // was.
            m_succeeded = convertToAudioFormat(item, format, progress, true, done, inUse);
            if (m_succeeded)
                m_succeeded = convertToAudioFormat(item, format, progress, false, done, inUse);
            return;
        }
        auto const files = item.findChildFiles(juce::File::findFiles, true, instruments ? "*.oinst" : "*.osamp");
        // The whole folder is validated before the first file is converted, so one refusal stops
        // the run with nothing changed. An empty folder passes both loops and counts as success.
        for (auto const& file : files)
            if (!convertToAudioFormat(file, format, progress, true, done, inUse))
            {
                m_succeeded = false;
                return;
            }
        // Unlike validation, this pass goes on after a failure. The call stands left of && so that
        // it runs even when m_succeeded is already false: if the second of three files fails, the
        // third is still converted and the result stays false.
        for (auto const& file : files)
            m_succeeded = convertToAudioFormat(file, format, progress, false, done, inUse) && m_succeeded;
    };
    m_foreground.show(new Foreground::Progress({}, {}, std::move(task)), true, false, [self](juce::Component*) {
        if (self == nullptr || self->m_succeeded)
            return;
        // Posted, as in postFailure(), so that the message appears after the progress panel has
        // closed. It is built here because its text differs from the one used there.
        juce::MessageManager::callAsync([self] {
            if (self == nullptr)
                return;
            self->m_foreground.show(
                new Foreground::Message("Conversion Failed",
                                        "One or more files have failed to be converted\n\nSee log for additional "
                                        "information",
                                        juce::MessageBoxIconType::WarningIcon,
                                        Foreground::Message::OK | Foreground::Message::LOGS_LINK, FAILURE_WIDTH,
                                        FAILURE_HEIGHT),
                true, true, nullptr);
        });
    });
}

std::vector<LibraryComponent::InUse> LibraryComponent::gatherInUse()
{
    std::vector<InUse> inUse;
    auto* library = lib::instance();
    // Without a library there are no live instances, and the empty list makes validation refuse
    // nothing on account of use.
    if (library == nullptr)
        return inUse;
    for (auto* processor : library->m_processors)
    {
        auto const instrument = processor != nullptr ? processor->instrument() : nullptr;
        if (instrument == nullptr)
            continue;
        for (auto const& layer : instrument->layers)
            for (auto const& map : layer->sounds.maps)
                if (map != nullptr && map->container != nullptr)
                    inUse.push_back({ map->container->getFile(), instrument->file });
    }
    return inUse;
}
} // namespace ombrix::ui
