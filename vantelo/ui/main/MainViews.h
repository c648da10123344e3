#pragma once

#include "vantelo/resources/Resource.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantelo::MemoryPool
{
class Base;
} // namespace vantelo::MemoryPool

namespace vantelo::ui
{
/*  Makes the main tabs' pages and the single-instance panels the main component builds
    (explorers, chord-patterns panel, performance view, MIDI events watcher, resource
    search window). Every view comes from here, so the subsystems that build them swap
    their own classes in one at a time by overriding one function. This base makes the
    real resource browsers, the chord-patterns panel, the search window, the performance
    view, the MIDI events watcher and the two memory-pool views; the song-editor page is
    still a stand-in holding its place (it fills the shared lower area with explorers). The caller owns every view it is given.
    Message thread only.
*/
class MainViews
{
public:
    /** The panels, in the order the main component makes them. */
    enum class Panel
    {
        stylesExplorer,
        padsExplorer,
        instrumentsExplorer,
        banksExplorer,
        presetsExplorer,
        songsExplorer,
        audioExplorer,
        lyricsExplorer,
        patternsPanel,
        performanceView,
        eventsWatcher,
        searchWindow,
        count
    };

    /** An explorer as the commands reach it: opens a file of its kind as when it is activated. */
    class Explorer
    {
    public:
        virtual ~Explorer() = default;
        /** preload false: load or apply the resource (a style goes to the arranger). */
        virtual void setFile(juce::File const& file, bool preload) = 0;
    };

    virtual ~MainViews() = default;

    virtual juce::Component* arrangerPage();
    virtual ModuleBaseComponent::Upper* styleEditorPage();
    virtual ModuleBaseComponent::Upper* songEditorPage();
    /** "Shared" (exclusive false) or "Exclusive": the memory-pool view of that pool. */
    virtual juce::Component* memoryPoolPage(bool exclusive);
    /** The panel; null for Panel::count. */
    virtual juce::Component* panel(Panel which);
    /** The prompts, menus, choosers and clock the views ask (ViewServices::of); the desktop's own. */
    virtual ViewServices& services() { return m_services; }

    /** The explorers' resource kind and component name ("Styles Explorer", ...). */
    static Resource::Type kindOf(Panel explorer);
    static juce::String nameOf(Panel which);
    /** The engine singleton's shared or exclusive pool (without it, that pool's single instance, or null). */
    static std::shared_ptr<MemoryPool::Base> memoryPool(bool exclusive);

private:
    ViewServices m_services;
};
} // namespace vantelo::ui
