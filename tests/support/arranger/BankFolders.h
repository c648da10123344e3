#pragma once

#include "support/TempHome.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support
{
/*  A temporary home whose banks, styles and presets folders are the working folders of
    their kinds, with no stored current bank. Files made by style() and preset() exist.
*/
class BankFolders
{
public:
    TempHome m_home;
    juce::File m_banks = m_home.folder().getChildFile("banks");
    juce::File m_styles = m_home.folder().getChildFile("styles");
    juce::File m_presets = m_home.folder().getChildFile("presets");
    vantelo::Settings::AutoReinstate m_banksDirectory { vantelo::Settings::Id::banks_directory,
                                                        m_banks.getFullPathName() };
    vantelo::Settings::AutoReinstate m_stylesDirectory { vantelo::Settings::Id::styles_directory,
                                                         m_styles.getFullPathName() };
    vantelo::Settings::AutoReinstate m_presetsDirectory { vantelo::Settings::Id::presets_directory,
                                                          m_presets.getFullPathName() };
    vantelo::Settings::AutoReinstate m_activeBank { vantelo::Settings::Id::bank_active_file, juce::String() };
    bool m_made = m_styles.createDirectory() && m_presets.createDirectory();

    juce::File style(juce::String const& name) const { return made(m_styles.getChildFile(name + ".mid")); }
    juce::File preset(juce::String const& name) const { return made(m_presets.getChildFile(name + ".json")); }
    juce::File bankFile(juce::String const& name) const { return m_banks.getChildFile(name + ".json"); }

    /** Writes a bank file holding the given styles in the given slots. */
    juce::File bank(juce::String const& name, std::vector<std::pair<int, juce::String>> const& styles) const
    {
        auto file = bankFile(name);
        m_banks.createDirectory();
        vantelo::Bank bank(file);
        for (auto const& [slot, styleName] : styles)
            bank.setMemory((size_t) slot, std::make_shared<vantelo::Bank::Memory>(
                                              vantelo::Resource::Style, "/" + style(styleName).getFileName()));
        bank.write();
        return file;
    }

    /** Writes a bank file whose one memory is a stored path of a kind in a slot. */
    juce::File bankWith(juce::String const& name, size_t slot, vantelo::Resource::Type type,
                        juce::String const& stored) const
    {
        auto file = bankFile(name);
        m_banks.createDirectory();
        vantelo::Bank bank(file);
        bank.setMemory(slot, std::make_shared<vantelo::Bank::Memory>(type, stored));
        bank.write();
        return file;
    }

    /** The stored path of the registry's active memory, "none" when none is active. */
    static juce::String activeMemoryPath(vantelo::Banks const& banks)
    {
        auto const active = banks.getActiveMemory();
        return active.memory != nullptr ? active.memory->m_relativePath : juce::String("none");
    }

private:
    static juce::File made(juce::File const& file)
    {
        if (!file.existsAsFile())
            file.replaceWithText("x");
        return file;
    }
};

/** The recall target of the tests: records each load as "type:file name:flag". */
class RecordingMemorySet : public vantelo::Bank::Memory::ISet
{
public:
    RecordingMemorySet() { vantelo::Bank::Memory::m_pSet = this; }
    ~RecordingMemorySet() override { vantelo::Bank::Memory::m_pSet = nullptr; }

    void set(vantelo::Resource::Type type, juce::File const& file, bool flag) override
    {
        m_loads.push_back(std::to_string((int) type) + ":" + file.getFileName().toStdString() + ":"
                          + (flag ? "1" : "0"));
        if (m_onSet)
            m_onSet(type, file);
    }

    std::vector<std::string> m_loads;
    std::function<void(vantelo::Resource::Type, juce::File const&)> m_onSet;
};
} // namespace testing_support
