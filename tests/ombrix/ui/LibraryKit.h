#pragma once

#include "EditorKit.h"

#include "ombrix/Ombrix.h"
#include "ombrix/ui/LibraryComponent.h"
#include "ombrix/ui/LibraryTree.h"

#include "support/MessageLoop.h"

#include <string>
#include <vector>

namespace ombrix_testing
{
/*  An editor's processor in a temporary home with the library folders made, and what
    the library tests read back: the rows of the tree's columns and the entries of its
    menus. The folder watcher's latency and polling period are shortened for the tree
    made in the test. */
class LibraryBrowserFixture : public EditorFixture
{
protected:
    LibraryBrowserFixture()
    {
        ombrix::ui::dev::LibraryTree::watcherOptions().latencyMs = 50;
        ombrix::ui::dev::LibraryTree::watcherOptions().pollIntervalMs = 100; // when inotify has no watches left
        instruments().createDirectory();
        maps().createDirectory();
        ombrix::lib::instance()->getSamplesDirectory().createDirectory();
    }
    ~LibraryBrowserFixture() override { ombrix::ui::dev::LibraryTree::watcherOptions() = {}; }

    static juce::File instruments() { return ombrix::lib::instance()->getRoot(ombrix::Resource::Library); }
    static juce::File maps() { return ombrix::lib::instance()->getRoot(ombrix::Resource::SampleMaps); }

    static juce::File touch(juce::File const& file, juce::String const& text = "x")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    /** The items of the rows of column i, none when it shows nothing. */
    static std::vector<ombrix::ui::dev::LibraryTree::Item*> items(ombrix::ui::dev::LibraryTree& tree, int i)
    {
        std::vector<ombrix::ui::dev::LibraryTree::Item*> out;
        auto& columns = tree.m_pChild->columns;
        if (i >= columns.size() || columns[i]->item == nullptr)
            return out;
        auto* item = columns[i]->item;
        for (int r = 0; r < item->getNumSubItems(); ++r)
            if (auto* sub = dynamic_cast<ombrix::ui::dev::LibraryTree::Item*>(item->getSubItem(r)))
                out.push_back(sub);
        return out;
    }

    /** The file names of the rows of column i. */
    static std::vector<juce::String> rows(ombrix::ui::dev::LibraryTree& tree, int i)
    {
        std::vector<juce::String> out;
        for (auto* item : items(tree, i))
            out.push_back(item->m_file.getFileName());
        return out;
    }

    /** The item of column i whose file is named name, or null. */
    static ombrix::ui::dev::LibraryTree::Item* row(ombrix::ui::dev::LibraryTree& tree, int i, juce::String const& name)
    {
        for (auto* item : items(tree, i))
            if (item->m_file.getFileName() == name)
                return item;
        return nullptr;
    }

    struct Entry
    {
        std::string text; // "Sub/Item" for items of sub-menus, "-" for a separator
        bool enabled;
        std::function<void()> action;
    };
    static void flatten(juce::PopupMenu const& menu, std::string const& prefix, std::vector<Entry>& out)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto const& item = it.getItem();
            if (item.isSeparator)
                out.push_back({ prefix + "-", true, nullptr });
            else if (item.subMenu != nullptr)
                flatten(*item.subMenu, prefix + item.text.toStdString() + "/", out);
            else
                out.push_back({ prefix + item.text.toStdString(), item.isEnabled, item.action });
        }
    }
    static std::vector<Entry> entries(juce::PopupMenu const& menu)
    {
        std::vector<Entry> out;
        flatten(menu, {}, out);
        return out;
    }
    static std::vector<std::string> texts(juce::PopupMenu const& menu)
    {
        std::vector<std::string> out;
        for (auto const& e : entries(menu))
            out.push_back(e.text);
        return out;
    }
    static Entry entry(juce::PopupMenu const& menu, std::string const& text)
    {
        for (auto const& e : entries(menu))
            if (e.text == text)
                return e;
        ADD_FAILURE() << "no entry " << text;
        return { text, false, nullptr };
    }

    /** The overlay's shown message, or null. */
    static ombrix::ui::Foreground::Message* messageOn(ombrix::ui::Foreground& overlay)
    {
        return overlay.isVisible() ? dynamic_cast<ombrix::ui::Foreground::Message*>(overlay.m_content) : nullptr;
    }
    /** Waits until the overlay shows a message titled title. */
    static ombrix::ui::Foreground::Message* waitForMessage(ombrix::ui::Foreground& overlay, juce::String const& title,
                                                           int timeoutMs = 2000)
    {
        testing_support::pumpUntil(
            [&] {
                auto* m = messageOn(overlay);
                return m != nullptr && m->m_title == title;
            },
            timeoutMs);
        auto* m = messageOn(overlay);
        return m != nullptr && m->m_title == title ? m : nullptr;
    }
    /** Clicks button i of the shown message and waits for the overlay to close it. */
    static void answer(ombrix::ui::Foreground& overlay, ombrix::ui::Foreground::Message& m, size_t i)
    {
        auto* shown = &m;
        m.m_buttons[i].triggerClick();
        testing_support::pumpUntil([&] { return overlay.m_content != shown; }, 2000);
    }
};
} // namespace ombrix_testing
