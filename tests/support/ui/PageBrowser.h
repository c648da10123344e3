/*
 * A concrete style file browser that refuses editing and deletion and ignores the other file
 * actions, so a test exercises only what the base class does. The filter and the browser refer to
 * each other: fileFilter() hands out m_filter, whose parent() leads back here.
 */
#pragma once

#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace testing_support
{
/** The least a browser needs to be one. */
class PageBrowser : public vantelo::ui::FileTreeComponentBase
{
public:
    class StyleFilter : public Filter
    {
    public:
        explicit StyleFilter(PageBrowser& owner) : Filter("vantelo style files filter"), m_owner(owner)
        {
            // Called in the body, once m_owner is bound, so parent() can already answer.
            setUp(juce::Colours::cornflowerblue, 4, vantelo::Resource::Style);
        }
        FileTreeComponentBase* parent() const override { return &m_owner; }
        PageBrowser& m_owner;
    };

    Filter& fileFilter() override { return m_filter; }
    vantelo::Resource::Type type() const override { return vantelo::Resource::Style; }
    bool canEdit() const override { return false; }
    bool canDelete(juce::File const&, juce::String&) const override { return false; }
    void editFile(juce::File const&) override {}
    void newFile(juce::File const&) override {}
    void setFile(juce::File const&, bool) override {}
    juce::String fileTypeName(bool capitalised, bool) const override { return capitalised ? "Style" : "style"; }
    void onFileRenamed(juce::File const&, juce::File const&) const override {}
    void onPropertyChanged(unsigned int, juce::var const&) override {}

    // Receives the browser while it is still being constructed, so it may only keep the reference.
    StyleFilter m_filter { *this };
};

} // namespace testing_support
