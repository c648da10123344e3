#pragma once

#include "kormi/Highlander.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace vantelo
{
/*  One installed bundle: a direct sub-folder of the bundles folder holding an
    "info.json" and one folder per resource kind. Made only by Bundles::reset.
*/
class Bundle
{
public:
    class Creator; // BundleCreator.h

    Bundle(juce::File folder, juce::String id, juce::String name, juce::String distinctiveName);

    /** The folder of the kind inside the bundle; the bundle folder itself for the
        program kinds 3..8 and for kinds 17 and above. Existence is not checked. */
    juce::File of(Resource::Type type) const;

    /** The folder name of a kind inside a bundle ("" = the bundle folder itself). */
    static juce::String folderName(int type);

    juce::File m_folder;
    juce::String m_id;
    juce::String m_name;
    juce::String m_distinctiveName;
};

/*  The registry of installed bundles, keyed by id (ordered by code point). It fills
    itself again whenever option 11 (lib::bundles_directory) changes, and serves the
    resource path conversion as its bundle resolver while it lives.

    Message thread only: no lock guards the map, so no conversion may run on another
    thread while reset() runs.
*/
class Bundles : public Highlander<Bundles>, public Settings::Manager::Listener, public Resource::IBundleResolver
{
public:
    /** Registers with the settings manager (when one exists) and as the bundle
        resolver; the map stays empty until reset(). */
    Bundles();
    ~Bundles() override;

    /** Empties the map and reads the bundles folder again: moves the content of
        "imported" up, removes an empty "imported", "library" and "encrypted", and
        registers each sub-folder with a valid "info.json" (first one wins per id). */
    void reset();

    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    juce::File bundleFolder(juce::String const& id, Resource::Type type) const override;
    bool findBundle(juce::File const& file, Resource::Type type, juce::String& id, juce::File& folder) const override;

    std::map<juce::String, std::unique_ptr<Bundle>> m_bundles;
};
} // namespace vantelo
