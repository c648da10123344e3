#pragma once

#include "kormi/ui/CellEditableTextComponent.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/settings/SettingsComponent.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The "Plug-ins" pages: the general page (start-up scan, floating windows, what
    presets and styles recall, the legacy sampler), one page per plug-in format (its
    search folders and the registry's descriptions of that format, with "Scan" and
    "Re-Scan") and the SoundFonts page (its folders, the registered SoundFonts and the
    default General MIDI font). There are no Audio Unit plug-ins here, so no page for them.
*/
struct SettingsComponent::Plugins
{
    class General;
    class Base;
    class VST3;
    class Soundfonts;

    /** Option ids of the pages. */
    enum Options : unsigned
    {
        VST3_DIRECTORIES = 26,
        SOUNDFONT_DIRECTORIES = 28,
        STARTUP_SCAN = 49,
        SERIALIZATION = 76,
        WINDOW_FLOAT = 80,
        PLX_TO_OMBRIX = 90,
    };

    /** Tree ids of the pages. */
    enum Pages
    {
        GENERAL_PAGE = 17,
        VST3_PAGE = 19,
        SOUNDFONTS_PAGE = 21,
    };

    /** The stored folder list of an option: its element's "directory" values, or none for another root tag. */
    static std::vector<juce::String> readFolders(unsigned option, juce::XmlElement const* element);
    /** The element that stores a folder list in an option (named after the option's key). */
    static std::unique_ptr<juce::XmlElement> foldersXml(unsigned option, std::vector<juce::String> const& folders);
};

/** Tree id 17: options 49, 80, 76 (bits 0 and 1) and 90 (bits 1 and 0). */
class SettingsComponent::Plugins::General : public SettingsComponent::Base
{
public:
    General();
    int id() const override { return GENERAL_PAGE; }
    void apply(bool) override;
    void resized() override;

    juce::ToggleButton m_startupScan { "Scan for plug-ins when the application starts" };
    juce::ToggleButton m_float { "Plug-ins windows always float on top of the application" };
    kormi::ui::NetGroupComponent m_serializationHeader;
    juce::ToggleButton m_programState { "Presets and styles recall program's default state (if exists)" };
    juce::ToggleButton m_presetState { "Presets and styles recall plug-in's state from plug-ins preset (if exists)" };
    kormi::ui::NetGroupComponent m_legacyHeader;
    juce::ToggleButton m_convert { "Convert to Native Sampler" };
    juce::ToggleButton m_replace { "Replace with Vantelo programs" };
};

/*  A plug-in format page: the format's search folders (a working copy, stored in
    apply) and a read-only table of the registry's descriptions of the format, which
    reads the registry whenever it paints. "Scan" and "Re-Scan" scan with the edited
    folders in the option and put the option back afterwards, also when the scan fails.
*/
class SettingsComponent::Plugins::Base : public SettingsComponent::Base,
                                         public juce::Button::Listener,
                                         public juce::ListBoxModel,
                                         public kormi::ui::CellEditableTextComponent::Handler
{
public:
    class DescrModel;

    static constexpr int ADD_ICON = 43;
    static constexpr int REMOVE_ICON = 44;

    /** The scan a page runs: PluginsManager::scan by default; tests give their own. */
    using Scan = std::function<void(juce::String const& format, bool rescan)>;

    Base(unsigned int option, char const* formatName);
    ~Base() override;

    void apply(bool) override;
    void resized() override;

    void buttonClicked(juce::Button* button) override;
    int getNumRows() override { return (int) m_folders.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    /** Removes the selected folder; row -1 (the remove button) works wherever the focus is. */
    void deleteKeyPressed(int row) override;

    juce::ListBox* getListBox() override { return &m_list; }
    void setCellText(int row, int columnId, juce::String const& text) override;
    juce::String getCellText(int row, int columnId, bool& invalid) const override;

    /** Scans with the edited folders held in the option, then refreshes the table. */
    void scan(bool rescan);
    /** Appends a folder (the add dialog's choice) and updates the list. */
    void addFolder(juce::String const& path);

    unsigned int const m_option;
    juce::String const m_formatName;
    std::vector<juce::String> m_folders;
    kormi::ui::NetGroupComponent m_foldersHeader;
    juce::ListBox m_list;
    kormi::ui::SVGButton m_add { "Add", "Add Directory", ADD_ICON, kormi::ui::Constants::Color::STD_OUTLINE };
    kormi::ui::SVGButton m_remove { "Remove", "Remove Directory", REMOVE_ICON,
                                    kormi::ui::Constants::Color::STD_OUTLINE };
    kormi::ui::NetGroupComponent m_tableHeader;
    juce::TableListBox m_table;
    juce::TextButton m_scan { "Scan" };
    juce::TextButton m_rescan { "Re-Scan" };
    std::unique_ptr<DescrModel> m_pModel;
    Scan m_scanner;
    /** Asks for a folder to add (the "Select Directory" dialog); tests give their own. */
    std::function<void(std::function<void(juce::File const&)>)> m_chooseFolder;
};

/** The descriptions of one format in the registry's order, read at paint time. */
class SettingsComponent::Plugins::Base::DescrModel : public juce::TableListBoxModel
{
public:
    DescrModel(juce::Component& page, juce::String format, juce::TableListBox& table);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int, int, bool, juce::Component*) override { return nullptr; }

    /** The text of a cell; empty beyond the last row. */
    juce::String cellText(int row, int column) const;

    /** Odd rows shaded; text, then the cell's right edge line, in the list colours of page. */
    static void paintRowShade(juce::Component const& page, juce::Graphics& g, int row, int width, int height);
    static void paintCellText(juce::Component const& page, juce::Graphics& g, juce::Font const& font,
                              juce::String const& text, int width, int height);

    juce::Component& m_page;
    juce::String m_format;
    juce::Font m_font { 14.0f };
    juce::TableListBox& m_table;
};

/** Tree id 19: the VST3 folders (option 26; the platform's folders while it is empty). */
class SettingsComponent::Plugins::VST3 : public SettingsComponent::Plugins::Base
{
public:
    VST3() : Base(VST3_DIRECTORIES, "VST3") {}
    int id() const override { return VST3_PAGE; }
};

/*  Tree id 21: the SoundFont folders (option 28) and the registered SoundFonts, where the
    default General MIDI font is chosen (at once, in the registry's list). apply stores
    the folders and writes the SoundFont list file.
*/
class SettingsComponent::Plugins::Soundfonts : public SettingsComponent::Plugins::Base
{
public:
    class SoundfontsModel;

    Soundfonts();
    ~Soundfonts() override;
    int id() const override { return SOUNDFONTS_PAGE; }
    void apply(bool fromApply) override;

    std::unique_ptr<SoundfontsModel> m_pSoundfonts;
    /** Writes the registry's SoundFont list; PluginsManager::writeSoundfontsFile by default. */
    std::function<void()> m_writeList;
};

class SettingsComponent::Plugins::Soundfonts::SoundfontsModel : public juce::TableListBoxModel
{
public:
    SoundfontsModel(juce::Component& page, juce::TableListBox& table);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    /** Column 5 of a General MIDI font: its "Default" toggle. */
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;

    juce::String cellText(int row, int column) const;
    /** Makes row the only default font and shows it. */
    void makeDefault(int row);

    juce::Component& m_page;
    juce::Font m_font { 14.0f };
    juce::TableListBox& m_table;
};
} // namespace vantelo::ui
