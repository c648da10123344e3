#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace vantelo::ui
{
/*  "Banks Explorer": the bank files of the banks folder and of the bundles. Loading
    one makes it the bank registry's current bank; the current bank is highlighted and
    cannot be deleted, and a rename keeps the registry's bank on the renamed file.
*/
class BankTreeComponent : public FileTreeComponentBase, public Highlander<BankTreeComponent>
{
public:
    class BankFilter : public Filter
    {
    public:
        explicit BankFilter(BankTreeComponent& owner);
        /** The current bank's file. */
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        BankTreeComponent& m_owner;
    };

    static inline juce::Colour const COLOUR { 0xFFD4C878 };
    static constexpr int ICON = 62;

    BankTreeComponent();
    ~BankTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Bank; }
    bool canEdit() const override { return false; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    void editFile(juce::File const&) override {}
    void newFile(juce::File const& directory) override;
    /** Banks::set; preload is not used. */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    BankFilter m_filter { *this };
};
} // namespace vantelo::ui
