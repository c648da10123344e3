/*
 * Writes copies of the open styles and pads to a backup folder on a timer, and offers to load them
 * again when reinstateIfNeeded finds them. A snapshot saves bk1.mid, bk2.mid and so on, then an
 * info file that ties the copies to their source files; without that info file nothing is offered.
 * A snapshot that falls due while the arranger plays waits for the stop. The Backup constructor
 * deletes the info file, so old entries have to be read before a Backup is made, which is the
 * order reinstateIfNeeded keeps.
 */
#include "kormi/JSON.h"
#include "vantelo/ui/main/ViewServices.h"
#include "kormi/SuppressLogger.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/StyleLoader.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
constexpr char const* PAD_TITLE = "Pad Backup";

juce::File backupInfoFile(juce::File const& folder)
{
    return folder.getChildFile(StyleEditorComponent::Backup::INFO);
}

// Writes the style to file and leaves it as it was: its own file, version and flags.
bool backupWrite(Style& style, juce::File const& file)
{
    // Taken before the write and put back whether or not it succeeded, so a backup neither
    // redirects the style to the bk file nor changes whether it counts as modified.
    auto const ownFile = style.m_file;
    int const version = style.m_version;
    bool const modified = style.m_modified, isProtected = style.m_protected;
    bool written = false;
    {
        kormi::SuppressLogger quiet;
        written = style.write(file);
    }
    style.m_file = ownFile;
    style.m_version = version;
    style.m_modified = modified;
    style.m_protected = isProtected;
    return written;
}

// Only the answer 1 counts as yes; any other result leaves the pad file alone.
bool backupAskReplacePad(juce::File const& pad)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM;
    options.caption3 = juce::String();
    return ViewServices::of(StyleEditorComponent::instance())
               .ask(PAD_TITLE,
                    "The backup of the pad " + pad.getFileName()
                        + " is newer than the pad file.\n\nWould you like to replace the pad file with it?",
                    options)
           == 1;
}

// Tests for presence, not value: an entry with "active" set to false would still count. It works
// because snapshot writes the key only when it applies.
bool backupCarries(juce::var const& entry, char const* key)
{
    auto* object = entry.getDynamicObject();
    return object != nullptr && object->hasProperty(key) && !object->getProperty(key).isMethod();
}

// The modification time of a file, 0 when it does not exist.
juce::int64 backupTime(juce::File const& file)
{
    // With 0 for a missing file, an existing backup counts as newer than a pad file that is gone,
    // while two missing files compare equal.
    return file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : 0;
}
} // namespace

juce::File StyleEditorComponent::Backup::folder()
{
    return getAppSupportDirectory().getChildFile(FOLDER);
}

// In milliseconds, as startTimer takes it. Values below 1 mean that no timer runs and that
// reinstateIfNeeded offers nothing.
int StyleEditorComponent::Backup::interval()
{
    return Settings::getInt(Settings::Id::style_backup_interval);
}

StyleEditorComponent::Backup::Backup() : m_folder(folder())
{
    // A backup due while playing is written at the stop.
    m_relay.setAction(0, [this] {
        if (!m_postponed)
            return;
        snapshot();
        // timerCallback stopped the timer when it postponed the backup, so it is started again
        // here. The interval is read afresh because the setting may have changed during playback.
        if (int const ms = interval(); ms >= 1)
            startTimer(ms);
    });
    // What an earlier session left is dropped here. A caller that still wants those entries must
    // have read them already.
    backupInfoFile(m_folder).deleteFile();
    if (int const ms = interval(); ms >= 1)
        startTimer(ms);
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->addListener(this);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
}

StyleEditorComponent::Backup::~Backup()
{
    // m_keep is set by keepForNextStart; the info file then outlives this object for
    // reinstateIfNeeded to find. The bk files stay on disk either way.
    if (!m_keep)
        backupInfoFile(m_folder).deleteFile();
    stopTimer();
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->removeListener(this);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
}

// Having no arranger counts as not playing, so the snapshot is written at once.
void StyleEditorComponent::Backup::timerCallback()
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || !arranger->isPlaying())
    {
        snapshot();
        return;
    }
    // Due while playing: written at the stop.
    m_postponed = true;
    // The stop handler takes over from here and restarts the timer after its snapshot.
    stopTimer();
}

void StyleEditorComponent::Backup::onStop()
{
    m_relay.report(0);
}

void StyleEditorComponent::Backup::onPropertyChanged(unsigned int id, juce::var const& value)
{
    if (id != Settings::Id::style_backup_interval)
        return;
    // A value that yields no number falls back to 0 and so switches the backup off. Starting a
    // timer that already runs begins a new full interval.
    if (int const ms = kormi::jsonInt(value, 0); ms >= 1)
        startTimer(ms);
    else
    {
        // Switching the backup off also withdraws the copies already written, since they are found
        // only through the info file.
        backupInfoFile(m_folder).deleteFile();
        stopTimer();
    }
}

// Saves the tabs of both bars, then those of the given styles that no tab has covered. A style
// whose write fails gets no entry, and the info file is written last, so it names only copies that
// were completed.
void StyleEditorComponent::Backup::snapshot(std::vector<std::shared_ptr<Style>> const& others)
{
    auto* page = StyleEditorComponent::instance();
    if (page == nullptr)
        return;
    m_folder.createDirectory();
    juce::Array<juce::var> entries;
    std::vector<Style const*> written;
    bool styleActive = false;
    int n = 1;
    // Styles come first, then pads. reinstate counts the pad entries alone, so the number of style
    // tabs doesn't shift the pad positions.
    for (auto* bar : { &page->m_styleBar, &page->m_padBar })
    {
        bool const styles = bar == &page->m_styleBar;
        bool const edited = styles ? page->m_editType == Resource::Style : page->m_editType == Resource::Pad;
        for (auto const& tab : bar->getTabs())
        {
            auto* document = dynamic_cast<Document*>(tab->m_pDocument);
            auto* object = new juce::DynamicObject();
            // The var takes a counted reference to the object, which frees it when a failed write
            // leaves the entry out of the array.
            juce::var entry(object);
            object->setProperty("type", styles ? 0 : 1);
            // A style tab is active by the style it holds, a pad tab by being the page's pad
            // document. An empty style tab never matches, even when the last style is null too.
            bool const active = document != nullptr
                                && (styles ? document->m_style != nullptr && document->m_style == page->m_spLastStyle
                                           : document == page->m_pPadDocument);
            if (active)
            {
                styleActive = styleActive || styles;
                object->setProperty("active", true);
                // Goes only on the active tab of the bar being edited, and tells reinstate which
                // edit type to return to.
                if (edited)
                    object->setProperty("selected", true);
            }
            auto const style = document != nullptr ? document->m_style : nullptr;
            if (style == nullptr)
            {
                // The text "null" marks a tab without a style. For pads the entry is needed: it
                // keeps the later pads at their positions and has reinstate empty this one.
                object->setProperty("src", "null");
                entries.add(entry);
            }
            else
            {
                auto const file = m_folder.getChildFile("bk" + juce::String(n) + ".mid");
                // Noted before the write is tried, so a style that fails here isn't tried again
                // from the extra styles below.
                written.push_back(style.get());
                if (backupWrite(*style, file))
                {
                    // backupWrite has restored m_file by now, so this is the style's own path and
                    // not the bk file's.
                    object->setProperty("src", style->m_file.getFullPathName());
                    object->setProperty("bk", file.getFullPathName());
                    entries.add(entry);
                }
            }
            // Advances for empty tabs and failed writes too, so the number follows the tab's
            // place: with three style tabs the first pad is bk4.mid, whatever the styles before it
            // did.
            ++n;
        }
    }
    // Pad entries stand for the pad positions in order: only styles are added after them.
    for (auto const& style : others)
    {
        if (style == nullptr || style->m_resourceType == Resource::Pad
            || std::find(written.begin(), written.end(), style.get()) != written.end())
            continue;
        written.push_back(style.get());
        auto const file = m_folder.getChildFile("bk" + juce::String(n++) + ".mid");
        if (!backupWrite(*style, file))
            continue;
        auto* object = new juce::DynamicObject();
        juce::var entry(object);
        object->setProperty("type", 0);
        object->setProperty("src", style->m_file.getFullPathName());
        object->setProperty("bk", file.getFullPathName());
        // Without an active style among the tabs, the first extra style that was written becomes
        // the active one, so reinstate has a style to bring to the front.
        if (!styleActive)
        {
            object->setProperty("active", true);
            styleActive = true;
        }
        entries.add(entry);
    }
    auto const info = backupInfoFile(m_folder);
    if (entries.isEmpty())
    {
        // Otherwise the info file of an earlier snapshot would remain and offer tabs that are no
        // longer open.
        info.deleteFile();
        return;
    }
    kormi::writeJSON(info, juce::var(entries));
}

void StyleEditorComponent::Backup::keepForNextStart(std::vector<std::shared_ptr<Style>> const& others)
{
    auto* page = StyleEditorComponent::instance();
    if (page == nullptr)
        return;
    if (page->m_pBackup == nullptr)
        page->m_pBackup = std::make_unique<Backup>();
    auto& backup = *page->m_pBackup;
    // A Backup made just above may have started its timer, and a later tick would replace this
    // snapshot with one that lacks the extra styles.
    backup.stopTimer();
    backup.snapshot(others);
    // Stays false when the snapshot left no info file, as there is nothing to keep then.
    backup.m_keep = backupInfoFile(backup.m_folder).existsAsFile();
}

void StyleEditorComponent::Backup::reinstateIfNeeded()
{
    auto* page = StyleEditorComponent::instance();
    if (page == nullptr)
        return;
    auto const info = backupInfoFile(folder());
    juce::var entries;
    if (interval() >= 1 && info.existsAsFile())
        entries = kormi::readJSON(info);
    // Covers a backup switched off, a missing info file and one that holds no array: in each case
    // a fresh Backup starts without a question.
    if (!entries.isArray())
    {
        page->m_pBackup = std::make_unique<Backup>();
        return;
    }
    juce::Component::SafePointer<StyleEditorComponent> safe(page);
    // The entries are captured by value because the answer may come after this method has
    // returned. Until then no Backup is made here, so none started by this method can overwrite
    // the bk files in question.
    auto answered = [safe, entries](int result) {
        if (safe == nullptr || !safe->m_active)
            return;
        if (result == 1)
            reinstate(entries);
        // Made after either answer, and after reinstate, so its first snapshot sees the reopened
        // tabs. Its constructor removes the info file, so the same offer doesn't come twice.
        safe->m_pBackup = std::make_unique<Backup>();
    };
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::LARGE;
    options.caption3 = juce::String();
    ViewServices::of(page).tell(OFFER_TITLE, OFFER_TEXT, options, answered);
}

// Reopens styles from their bk files but loads pads from their source files, replacing a pad file
// with its copy only after asking. The active documents and the edit type are set once all entries
// are through.
void StyleEditorComponent::Backup::reinstate(juce::var const& entries)
{
    auto* page = StyleEditorComponent::instance();
    auto* arranger = Highlander<Arranger>::instance();
    if (page == nullptr || !entries.isArray())
        return;
    page->m_styleBar.closeAll();
    auto* pads = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pPads.get() : nullptr;
    // Raised for every pad entry before its source is looked at. If the first pad entry is "null"
    // and the second has a path, the first empties pad 0 and the second loads into pad 1.
    int padPosition = -1;
    Document* styleDocument = nullptr;
    Document* padDocument = nullptr;
    bool padRecorded = false; // an entry carried "active"
    // Remains Style unless a "selected" entry says otherwise; the last one handled decides.
    auto editType = Resource::Style;
    for (auto const& entry : *entries.getArray())
    {
        if (entry.getDynamicObject() == nullptr)
            continue;
        bool const padEntry = kormi::jsonInt(entry.getProperty("type", 0), 0) != 0;
        if (padEntry)
            ++padPosition;
        auto const src = entry.getProperty("src", {}).toString();
        if (src == "null")
        {
            if (padEntry && pads != nullptr && pads->pad(padPosition) != nullptr)
            {
                pads->pad(padPosition)->deassign();
                pads->notifyDeassigned(pads->pad(padPosition));
            }
        }
        else if (juce::File::isAbsolutePath(src))
        {
            juce::File const source(src);
            auto const bk = entry.getProperty("bk", {}).toString();
            juce::File const backup = juce::File::isAbsolutePath(bk) ? juce::File(bk) : juce::File();
            if (!padEntry)
            {
                // The content comes from the copy, but the style is then pointed at its source, so
                // a later save goes to the original file and not into the backup folder.
                if (auto style = backup != juce::File() ? StyleLoader::read(backup) : nullptr)
                {
                    style->m_file = source;
                    style->m_modified = true; // what it holds is not in its file
                    auto* document = page->openStyle(style);
                    if (backupCarries(entry, "active"))
                        styleDocument = document;
                    if (backupCarries(entry, "selected"))
                        editType = Resource::Style;
                }
            }
            else if (pads != nullptr && pads->pad(padPosition) != nullptr)
            {
                // Equal times don't ask. A pad file that no longer exists has time 0, so any
                // existing copy leads to the question and can bring the file back.
                if (backup.existsAsFile() && backupTime(backup) > backupTime(source) && backupAskReplacePad(source))
                    backup.copyFileTo(source);
                // The job gets its own copy of the position, since padPosition moves on with the
                // next pad entry.
                int const position = padPosition;
                IShowProgressAsync::run("Loading pad " + source.getFileName(), true,
                                        [pads, position, source](IProgress* progress) {
                                            pads->assign(position, ArrangerPad::MIDI, source, progress);
                                        });
            }
        }
        // Stands outside the source check so that an empty pad can also be the active or selected
        // one.
        if (padEntry)
        {
            if (backupCarries(entry, "active"))
            {
                padDocument = page->padDocument(padPosition);
                padRecorded = true;
            }
            if (backupCarries(entry, "selected"))
                editType = Resource::Pad;
        }
    }
    // Null when no active style could be read, which leaves the page without a current style. The
    // pad document, in contrast, keeps its former value in that case.
    page->m_pActive = styleDocument;
    page->m_pCursorDocument = styleDocument;
    page->m_spLastStyle = styleDocument != nullptr ? styleDocument->m_style : nullptr;
    if (padRecorded && padDocument != nullptr)
        page->m_pPadDocument = padDocument;
    page->setEditType(editType);
}
} // namespace vantelo::ui
