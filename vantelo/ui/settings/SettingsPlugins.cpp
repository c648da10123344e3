/*
 * Holds the settings pages for plug-ins: the general switches, and pages that show the search
 * folders and the scan results of one plug-in format. A format page edits its own copy of the
 * folder list, read from an option when the page is built and written back by apply. The table
 * models keep no rows but read the shared PluginsManager whenever they are asked, so a scan shows
 * up once the table is refreshed. The soundfont page builds on the format page and swaps in its
 * own model and columns.
 */
#include "vantelo/ui/settings/SettingsPlugins.h"

#include "kormi/DirectoryFilter.h"
#include "kormi/XmlHelpers.h"
#include "kormi/ui/CellComponents.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/settings/SettingsLayout.h"

namespace vantelo::ui
{
namespace
{
namespace plugin_pages
{
using namespace settings_layout;
using P = SettingsComponent::Plugins;

constexpr int HEADER_GAP = 37;
constexpr int TOGGLE_GAP = 33;
constexpr int BUTTON = 22;
// Distance from the left edge of the remove button to that of the add button: 22 for the button
// and 9 for the gap.
constexpr int REMOVE_OFFSET = 31;
constexpr int BUTTON_WIDTH = 100;
constexpr int BOTTOM_FREE = 36;
constexpr int DIALOG_WIDTH = 600;
constexpr int DIALOG_HEIGHT = 500;
constexpr float ROW_SHADE = 0.03f;
constexpr int MIN_COLUMN = 30;

Settings::Manager* manager()
{
    return Highlander<Settings::Manager>::instance();
}

// The bound check keeps an option number past the end from indexing outside the options table.
juce::String keyOf(unsigned option)
{
    return option < Settings::kOptionsCount ? Settings::gSettingsOptions[option].key : "";
}

void store(unsigned option, int value)
{
    if (auto* settings = manager())
        settings->setValue(option, value);
}

// A null element is ignored, so OptionRestore leaves the option alone when there was no previous
// value to put back.
void store(unsigned option, juce::XmlElement const* xml)
{
    if (auto* settings = manager(); settings != nullptr && xml != nullptr)
        settings->setValue(option, xml);
}

/** Puts an option's previous value back when the scan ends, however it ends. */
class OptionRestore
{
public:
    OptionRestore(unsigned option, std::unique_ptr<juce::XmlElement> previous)
        : m_option(option), m_previous(std::move(previous))
    {
    }
    // Runs on an exception as well, which a plain call after the scan would not.
    ~OptionRestore() { store(m_option, m_previous.get()); }
    OptionRestore(OptionRestore const&) = delete;
    OptionRestore& operator=(OptionRestore const&) = delete;

private:
    unsigned m_option;
    std::unique_ptr<juce::XmlElement> m_previous;
};

void addColumn(juce::TableListBox& table, int id, char const* header, int width)
{
    table.getHeader().addColumn(header, id, width, MIN_COLUMN, -1,
                                juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
}

void box(juce::String const& title, juce::String const& text, int size)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | size;
    kormi::ui::MsgBox::show(title, text, options, nullptr);
}

/** The "Select Directory" dialog, blocking; done gets the chosen folder. */
void chooseFolder(std::function<void(juce::File const&)> done)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // Declared before the browser, which holds a pointer to it, so that the filter is destroyed
    // last.
    kormi::DirectoryFilter filter;
    juce::FileBrowserComponent browser(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories
            | juce::FileBrowserComponent::useTreeView | juce::FileBrowserComponent::filenameBoxIsReadOnly,
        juce::File(), &filter, nullptr);
    juce::FileChooserDialogBox dialog("Select Directory",
                                      "Please select a directory to include when searching for plug-ins", browser,
                                      false, kormi::ui::Constants::Color::BACKGROUND_WINDOW, nullptr);
    // show blocks and returns false on cancel; done is then not called and the folder list stays
    // as it was.
    if (dialog.show(DIALOG_WIDTH, DIALOG_HEIGHT))
        done(browser.getSelectedFile(0));
#else
    juce::ignoreUnused(done);
#endif
}
} // namespace plugin_pages
} // namespace

// Reads back what foldersXml builds. Both take the name from keyOf(option), so the two must change
// together. A null element gives an empty list.
std::vector<juce::String> SettingsComponent::Plugins::readFolders(unsigned option, juce::XmlElement const* element)
{
    std::vector<juce::String> folders;
    if (element != nullptr)
        kormi::fromXmlElement(*element, plugin_pages::keyOf(option), folders);
    return folders;
}

std::unique_ptr<juce::XmlElement> SettingsComponent::Plugins::foldersXml(unsigned option,
                                                                         std::vector<juce::String> const& folders)
{
    return kormi::toXmlElement(plugin_pages::keyOf(option), "directory", folders);
}

//==============================================================================
SettingsComponent::Plugins::General::General()
{
    namespace Id = Settings::Id;
    m_serializationHeader.m_title = "Serialization";
    m_legacyHeader.m_title = "PLXSampler (Legacy)";
    m_startupScan.setToggleState(Settings::getBool(Id::plugins_startup_scan), juce::dontSendNotification);
    m_float.setToggleState(Settings::getBool(Id::plugins_window_float), juce::dontSendNotification);
    // A two-bit mask: 1 for the program state, 2 for the preset state. A stored 3 ticks both, a
    // stored 2 just the preset state; apply adds the same values up again.
    int const serialization = Settings::getInt(Id::plugins_serialization);
    m_programState.setToggleState((serialization & 1) != 0, juce::dontSendNotification);
    m_presetState.setToggleState((serialization & 2) != 0, juce::dontSendNotification);
    // Here 2 is convert and 1 is replace, and replace counts only together with convert. A stored
    // 1 shows replace ticked but disabled, and apply then writes 0.
    int const legacy = Settings::getInt(Id::plx_to_ombrix);
    m_convert.setToggleState((legacy & 2) != 0, juce::dontSendNotification);
    m_replace.setToggleState((legacy & 1) != 0, juce::dontSendNotification);
    // Needed once by hand, because the toggles above are set without notification and so the click
    // handler has not run.
    m_replace.setEnabled(m_convert.getToggleState());
    m_convert.onClick = [this] {
        bool const on = m_convert.getToggleState();
        m_replace.setEnabled(on);
        // Unticked as well as disabled, so ticking convert again starts without replace.
        if (!on)
            m_replace.setToggleState(false, juce::dontSendNotification);
    };
    for (juce::Component* child :
         std::initializer_list<juce::Component*> { &m_startupScan, &m_float, &m_serializationHeader, &m_programState,
                                                   &m_presetState, &m_legacyHeader, &m_convert, &m_replace })
        addAndMakeVisible(child);
}

void SettingsComponent::Plugins::General::apply(bool)
{
    namespace pp = plugin_pages;
    pp::store(STARTUP_SCAN, m_startupScan.getToggleState() ? 1 : 0);
    pp::store(WINDOW_FLOAT, m_float.getToggleState() ? 1 : 0);
    pp::store(SERIALIZATION, (m_programState.getToggleState() ? 1 : 0) + (m_presetState.getToggleState() ? 2 : 0));
    // The result is 0, 2 or 3 but never 1, since replace adds its bit only while convert is on.
    int legacy = m_convert.getToggleState() ? 2 : 0;
    if (m_replace.getToggleState())
        legacy += m_convert.getToggleState() ? 1 : 0;
    pp::store(PLX_TO_OMBRIX, legacy);
}

void SettingsComponent::Plugins::General::resized()
{
    namespace pp = plugin_pages;
    int const w = juce::jmax(0, getWidth() - 2 * pp::kInset);
    int y = pp::kInset;
    juce::Component* const rows[] = { &m_startupScan,  &m_float,       &m_serializationHeader,
                                      &m_programState, &m_presetState, &m_legacyHeader,
                                      &m_convert,      &m_replace };
    auto const isHeader = [this](juce::Component const* c) {
        return c == &m_serializationHeader || c == &m_legacyHeader;
    };
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        bool const header = isHeader(rows[i]);
        rows[i]->setBounds(pp::kInset, y, w, header ? pp::kHeaderHeight : pp::kRowHeight);
        // A header moves on by its own height, a toggle by 33, or by 37 when a header follows,
        // which sets the groups apart.
        int step = header ? pp::kHeaderHeight
                          : (i + 1 < std::size(rows) && isHeader(rows[i + 1]) ? pp::HEADER_GAP : pp::TOGGLE_GAP);
        // y stops at the bottom edge. With a height of 100 and y at 90, a step of 33 moves it by
        // just 10, and the rows after that all land at 100, out of view.
        y += juce::jmin(step, juce::jmax(0, getHeight() - y));
    }
}

//==============================================================================
SettingsComponent::Plugins::Base::Base(unsigned int option, char const* formatName)
    : m_option(option), m_formatName(formatName), m_scanner([](juce::String const& format, bool rescan) {
          if (auto* plugins = PluginsManager::instance())
              plugins->scan(format, rescan);
      }),
      m_chooseFolder(&plugin_pages::chooseFolder)
{
    namespace pp = plugin_pages;
    if (auto* settings = pp::manager())
    {
        auto const xml = settings->getXmlValueWithDefault(option);
        m_folders = readFolders(option, xml.get());
    }
    m_foldersHeader.m_title = "Search Directories";
    m_tableHeader.m_title = "Plug-in Descriptions";
    m_list.setModel(this);
    m_list.setMultipleSelectionEnabled(false);
    for (juce::Button* button : std::initializer_list<juce::Button*> { &m_add, &m_remove, &m_scan, &m_rescan })
        button->addListener(this);
    m_pModel = std::make_unique<DescrModel>(*this, m_formatName, m_table);
    m_table.setModel(m_pModel.get());
    struct Column
    {
        char const* header;
        int width;
    };
    constexpr Column columns[] = { { "Name", 160 }, { "Category", 100 },   { "Version", 100 },     { "File", 100 },
                                   { "Id", 100 },   { "Instrument", 100 }, { "Manufacturer", 100 } };
    // Ids are the array index plus one, as JUCE does not accept 0. The switch in
    // DescrModel::cellText uses the same numbers, so a column moved or inserted here has to be
    // moved there too.
    for (int c = 0; c < (int) std::size(columns); ++c)
        pp::addColumn(m_table, c + 1, columns[c].header, columns[c].width);
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &m_foldersHeader, &m_list, &m_add, &m_remove, &m_tableHeader, &m_table, &m_scan, &m_rescan })
        addAndMakeVisible(child);
}

SettingsComponent::Plugins::Base::~Base()
{
    // Both hold plain pointers to their models, and the list's model is this page, so they are
    // cleared before the members are destroyed.
    m_table.setModel(nullptr);
    m_list.setModel(nullptr);
}

void SettingsComponent::Plugins::Base::apply(bool)
{
    auto const xml = foldersXml(m_option, m_folders);
    plugin_pages::store(m_option, xml.get());
}

void SettingsComponent::Plugins::Base::resized()
{
    namespace pp = plugin_pages;
    int const w = juce::jmax(0, getWidth() - 2 * pp::kInset);
    int const h = juce::jmax(0, getHeight() - 2 * pp::kInset);
    int y = pp::kInset;
    auto const step = [&](int by) { y += juce::jmin(by, juce::jmax(0, getHeight() - y)); };
    m_foldersHeader.setBounds(pp::kInset, y, w, pp::kHeaderHeight);
    step(pp::kHeaderHeight);
    m_list.setBounds(pp::kInset, y, w, h / 5);
    step(h / 5 + pp::kInset);
    m_add.setBounds(w - 17, y, pp::BUTTON, pp::BUTTON);
    m_remove.setBounds(w - 17 - pp::REMOVE_OFFSET, y, pp::BUTTON, pp::BUTTON);
    step(pp::BUTTON);
    m_tableHeader.setBounds(pp::kInset, y, w, pp::kHeaderHeight);
    step(pp::kHeaderHeight);
    m_table.setBounds(pp::kInset, y, w, juce::jmax(0, getHeight() - y - pp::BOTTOM_FREE - pp::kInset));
    // Placed from the bottom edge and not from y, so the buttons stay there when the parts above
    // are clamped. Scan spans w - 200 to w - 100 and rescan starts at w - 93, a gap of 7.
    m_rescan.setBounds(w - 93, h - 19, pp::BUTTON_WIDTH, pp::kRowHeight);
    m_scan.setBounds(w - 200, h - 19, pp::BUTTON_WIDTH, pp::kRowHeight);
}

// The remove button passes -1, which makes deleteKeyPressed skip its focus test.
void SettingsComponent::Plugins::Base::buttonClicked(juce::Button* button)
{
    if (button == &m_add)
    {
        if (m_chooseFolder)
            m_chooseFolder([this](juce::File const& folder) { addFolder(folder.getFullPathName()); });
        m_list.updateContent();
    }
    else if (button == &m_remove)
        deleteKeyPressed(-1);
    else if (button == &m_scan || button == &m_rescan)
        scan(button == &m_rescan);
}

// Appends the path even when it is already in the list. The option is not touched until apply or a
// scan.
void SettingsComponent::Plugins::Base::addFolder(juce::String const& path)
{
    m_folders.push_back(path);
    m_list.updateContent();
}

// Paints just the selection; the path itself is shown by the text cell that refreshComponentForRow
// puts on the row.
void SettingsComponent::Plugins::Base::paintListBoxItem(int, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
    {
        g.setColour(kormi::ui::Constants::Color::SELECTION_MENU);
        g.fillRect(1, 0, juce::jmax(0, width - 2), height);
    }
}

juce::Component* SettingsComponent::Plugins::Base::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    return kormi::ui::CellEditableTextComponent::reuseOrCreate(existing, *this, row, 0);
}

// Removes the selected folder; row is used only to tell the remove button's call from a key press.
// For a key press with a row, the focus has to be on the list or inside it, for instance in a text
// cell. The button skips that test, since clicking it can take the focus away from the list.
void SettingsComponent::Plugins::Base::deleteKeyPressed(int row)
{
    if (row != -1)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr || (focused != &m_list && !m_list.isParentOf(focused)))
            return;
    }
    int const selected = m_list.getSelectedRow(0);
    if (selected < 0 || selected >= (int) m_folders.size())
    {
        plugin_pages::box("No Directory Selected", "Please select a directory from the list in order to delete it",
                          kormi::ui::MsgBox::Options::SMALL);
        return;
    }
    m_folders.erase(m_folders.begin() + selected);
    m_list.updateContent();
}

// Changes the page's copy only. A row outside the list is ignored, so text from a cell whose
// folder is gone is dropped.
void SettingsComponent::Plugins::Base::setCellText(int row, int, juce::String const& text)
{
    if (row >= 0 && row < (int) m_folders.size())
        m_folders[(size_t) row] = text;
}

juce::String SettingsComponent::Plugins::Base::getCellText(int row, int, bool& invalid) const
{
    invalid = false;
    return row >= 0 && row < (int) m_folders.size() ? m_folders[(size_t) row] : juce::String();
}

// Scans with the folders as edited on the page, even if they are not applied yet. The scanner is
// given just a format name and the rescan flag, so the edited folders are put into the option
// while it runs, and the previous value returns afterwards. The inner block makes that happen
// before the table is refreshed.
void SettingsComponent::Plugins::Base::scan(bool rescan)
{
    namespace pp = plugin_pages;
    {
        auto* settings = pp::manager();
        // The previous value has to be read before the store below overwrites it. Without a
        // manager it is null, and neither the store nor the restore does anything.
        pp::OptionRestore restore(m_option, settings != nullptr ? settings->getXmlValueWithDefault(m_option) : nullptr);
        auto const edited = foldersXml(m_option, m_folders);
        pp::store(m_option, edited.get());
        if (m_scanner)
            m_scanner(m_formatName, rescan);
    }
    // Updating without a model empties the table, so the second update builds the rows afresh. The
    // pointer comes from the table and not from m_pModel, because the soundfont page installs
    // another model.
    auto* model = m_table.getModel();
    m_table.setModel(nullptr);
    m_table.updateContent();
    m_table.setModel(model);
    m_table.updateContent();
}

//==============================================================================
SettingsComponent::Plugins::Base::DescrModel::DescrModel(juce::Component& page, juce::String format,
                                                         juce::TableListBox& table)
    : m_page(page), m_format(std::move(format)), m_table(table)
{
}

// A table row is a position among the descriptions of this format, not an index into
// m_descriptions. cellText must use the same filter, or rows and texts would drift apart.
int SettingsComponent::Plugins::Base::DescrModel::getNumRows()
{
    auto* plugins = PluginsManager::instance();
    if (plugins == nullptr)
        return 0;
    int count = 0;
    for (auto const& description : plugins->m_descriptions)
        if (description.pluginFormatName == m_format)
            ++count;
    return count;
}

juce::String SettingsComponent::Plugins::Base::DescrModel::cellText(int row, int column) const
{
    auto* plugins = PluginsManager::instance();
    if (plugins == nullptr || row < 0)
        return {};
    for (auto const& d : plugins->m_descriptions)
    {
        // The order of the two tests matters: row is counted down only for a description of the
        // right format. With formats X, Y, X and row 1 asked for X, the first lowers row to 0, the
        // second is skipped without counting, and the third finds 0 and is the one shown.
        if (d.pluginFormatName != m_format || row-- > 0)
            continue;
        switch (column)
        {
            case 1: return d.descriptiveName;
            case 2: return d.category;
            case 3: return d.version;
            case 4: return d.fileOrIdentifier;
            // An id of 0 counts as missing, and the older id is shown in its place.
            case 5: return juce::String(d.uniqueId != 0 ? d.uniqueId : d.deprecatedUid);
            case 6: return d.isInstrument ? "Yes" : "No";
            case 7: return d.manufacturerName;
            default: return {};
        }
    }
    return {};
}

// Static and given the page, because the soundfont model uses it as well. Row 0 and the other even
// rows keep the plain background.
void SettingsComponent::Plugins::Base::DescrModel::paintRowShade(juce::Component const& page, juce::Graphics& g,
                                                                 int row, int width, int height)
{
    if ((row & 1) == 0)
        return;
    g.setColour(page.findColour(juce::ListBox::backgroundColourId)
                    .interpolatedWith(page.findColour(juce::ListBox::textColourId), plugin_pages::ROW_SHADE));
    g.fillRect(0, 0, width, height);
}

void SettingsComponent::Plugins::Base::DescrModel::paintCellText(juce::Component const& page, juce::Graphics& g,
                                                                 juce::Font const& font, juce::String const& text,
                                                                 int width, int height)
{
    g.setColour(page.findColour(juce::ListBox::textColourId));
    g.setFont(font);
    g.drawText(text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    g.setColour(page.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

void SettingsComponent::Plugins::Base::DescrModel::paintRowBackground(juce::Graphics& g, int row, int width, int height,
                                                                      bool)
{
    paintRowShade(m_page, g, row, width, height);
}

void SettingsComponent::Plugins::Base::DescrModel::paintCell(juce::Graphics& g, int row, int column, int width,
                                                             int height, bool)
{
    paintCellText(m_page, g, m_font, cellText(row, column), width, height);
}

//==============================================================================
SettingsComponent::Plugins::Soundfonts::Soundfonts()
    : Base(SOUNDFONT_DIRECTORIES, "SF"), m_writeList([] {
          if (auto* plugins = PluginsManager::instance())
              plugins->writeSoundfontsFile();
      })
{
    m_tableHeader.m_title = "Soundfonts";
    // The rescan button remains, so a scan started from this page passes rescan as true.
    m_scan.setVisible(false);
    m_pSoundfonts = std::make_unique<SoundfontsModel>(*this, m_table);
    m_table.setModel(m_pSoundfonts.get());
    // The base columns must go first, as the new ones use the same ids from 1 up.
    m_table.getHeader().removeAllColumns();
    struct Column
    {
        char const* header;
        int width;
    };
    constexpr Column columns[] = { { "Name", 160 }, { "Banks", 80 },   { "Presets", 80 },
                                   { "GM", 80 },    { "Default", 80 }, { "File", 80 } };
    for (int c = 0; c < (int) std::size(columns); ++c)
        plugin_pages::addColumn(m_table, c + 1, columns[c].header, columns[c].width);
    m_table.updateContent();
}

SettingsComponent::Plugins::Soundfonts::~Soundfonts()
{
    // m_pSoundfonts is destroyed before the base destructor runs, so the table has to let go of it
    // here; the base destructor would be too late.
    m_table.setModel(nullptr);
}

void SettingsComponent::Plugins::Soundfonts::apply(bool fromApply)
{
    Base::apply(fromApply);
    if (m_writeList)
        m_writeList();
}

SettingsComponent::Plugins::Soundfonts::SoundfontsModel::SoundfontsModel(juce::Component& page,
                                                                         juce::TableListBox& table)
    : m_page(page), m_table(table)
{
}

int SettingsComponent::Plugins::Soundfonts::SoundfontsModel::getNumRows()
{
    auto* plugins = PluginsManager::instance();
    // Rows are plain indexes into m_soundfonts, with no filter by format as in DescrModel.
    return plugins != nullptr ? plugins->m_soundfonts.size() : 0;
}

juce::String SettingsComponent::Plugins::Soundfonts::SoundfontsModel::cellText(int row, int column) const
{
    auto* plugins = PluginsManager::instance();
    if (plugins == nullptr || row < 0 || row >= plugins->m_soundfonts.size())
        return {};
    auto const& sf = plugins->m_soundfonts.getReference(row);
    // Column 5 has no case: its toggle comes from refreshComponentForCell, and the text under it
    // stays empty.
    switch (column)
    {
        case 1: return sf.file.getFileNameWithoutExtension();
        case 2: return juce::String(sf.banks);
        case 3: return juce::String(sf.presets);
        case 4: return sf.std ? "Yes" : "No";
        case 6: return sf.file.getFullPathName();
        default: return {};
    }
}

void SettingsComponent::Plugins::Soundfonts::SoundfontsModel::paintRowBackground(juce::Graphics& g, int row, int width,
                                                                                 int height, bool)
{
    DescrModel::paintRowShade(m_page, g, row, width, height);
}

void SettingsComponent::Plugins::Soundfonts::SoundfontsModel::paintCell(juce::Graphics& g, int row, int column,
                                                                        int width, int height, bool)
{
    DescrModel::paintCellText(m_page, g, m_font, cellText(row, column), width, height);
}

// A toggle is given only to a soundfont with std set, so the others cannot be made the default
// here. A passed-in component that is not reused has to be deleted, as the table gives up its
// ownership with the call.
juce::Component*
SettingsComponent::Plugins::Soundfonts::SoundfontsModel::refreshComponentForCell(int row, int column, bool,
                                                                                 juce::Component* existing)
{
    auto* plugins = PluginsManager::instance();
    constexpr int DEFAULT_COLUMN = 5;
    if (column != DEFAULT_COLUMN || plugins == nullptr || row < 0 || row >= plugins->m_soundfonts.size()
        || !plugins->m_soundfonts.getReference(row).std)
    {
        delete existing;
        return nullptr;
    }
    auto* cell = kormi::ui::CellToggleComponent::reuseOrCreate(existing);
    // Set again on each call, since a reused cell may still carry the row it served before.
    cell->m_toggle.onClick = [this, row] { makeDefault(row); };
    cell->m_toggle.setToggleState(plugins->m_soundfonts.getReference(row).isDefault, juce::dontSendNotification);
    return cell;
}

// Leaves one default: with three soundfonts and row 2, the flags become false, false, true. The
// toggle's own state is not read, so clicking the current default keeps it set. The shared list
// changes at once, without waiting for apply.
void SettingsComponent::Plugins::Soundfonts::SoundfontsModel::makeDefault(int row)
{
    if (auto* plugins = PluginsManager::instance())
        for (int i = 0; i < plugins->m_soundfonts.size(); ++i)
            plugins->m_soundfonts.getReference(i).isDefault = i == row;
    m_table.updateContent();
    // The table keeps its cells when the rows stay: show the new defaults on them too.
    m_table.repaint();
    // Rows out of view and soundfonts without a toggle yield no toggle cell, and the cast then
    // skips them.
    for (int r = 0; r < getNumRows(); ++r)
        if (auto* cell = dynamic_cast<kormi::ui::CellToggleComponent*>(m_table.getCellComponent(5, r)))
            if (auto* plugins = PluginsManager::instance())
                cell->m_toggle.setToggleState(plugins->m_soundfonts.getReference(r).isDefault,
                                              juce::dontSendNotification);
}
} // namespace vantelo::ui
