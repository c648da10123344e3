/*
 * Provides the surroundings for the resource tests: a temporary home, a resources folder chosen
 * through the environment, and a fake resolver that knows one bundle. ResourceFixture redirects
 * the resources folder while it is constructed and registers the resolver in SetUp, so both are in
 * place when a test body runs.
 */
#pragma once

#include "../settings/SettingsFixture.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/Resource.h"

#include <cstdlib>
#include <map>

namespace vantelo::testing
{
/** Sets an environment variable for a scope and puts the old value back. */
class ScopedEnv
{
public:
    ScopedEnv(char const* name, juce::String const& value) : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid afterwards. The flag keeps an unset variable apart from one set to an
        // empty text.
        if (char const* old = std::getenv(name))
            m_old = juce::String(old), m_had = true;
        setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.toRawUTF8(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    char const* m_name;
    juce::String m_old;
    bool m_had = false;
};

/** Installed bundles by id, each a folder with one sub-folder per kind. */
class FakeBundles : public Resource::IBundleResolver
{
public:
    void add(juce::String const& id, juce::File const& folder) { m_bundles[id] = folder; }

    juce::File bundleFolder(juce::String const& id, Resource::Type type) const override
    {
        auto found = m_bundles.find(id);
        return found == m_bundles.end() ? juce::File() : of(found->second, type);
    }

    bool findBundle(juce::File const& file, Resource::Type type, juce::String& id, juce::File& folder) const override
    {
        // The map is searched in the order of the ids and the first match wins; id and folder stay
        // untouched when nothing matches.
        for (auto const& [bundleId, root] : m_bundles)
        {
            auto const kindFolder = of(root, type);
            if (file == kindFolder || file.isAChildOf(kindFolder))
            {
                id = bundleId;
                folder = kindFolder;
                return true;
            }
        }
        return false;
    }

private:
    static juce::File of(juce::File const& root, Resource::Type type)
    {
        // Indexed by the number of the kind, for example 10 for "audio". The range check uses
        // Resource::kCount, so the table must grow along with it. A kind with an empty name gets
        // the bundle's root folder.
        static char const* const names[] = { "styles",   "presets", "programs", "",      "",       "",
                                             "",         "",        "",         "songs", "audio",  "audio_loops",
                                             "patterns", "banks",   "lyrics",   "pads",  "bundles" };
        auto const name = type >= 0 && type < Resource::kCount ? juce::String(names[type]) : juce::String();
        return name.isEmpty() ? root : root.getChildFile(name);
    }
    std::map<juce::String, juce::File> m_bundles;
};

/** Settings in a temporary home, a resources folder with the factory library, and a
    registered fake bundle "P1". */
class ResourceFixture : public SettingsFixture
{
public:
    // These three are public because the lambdas in the path table call them from outside the
    // class.
    juce::File styles() const { return Resource::workingDirectory(Resource::Style); }
    juce::File bundleRoot() const { return m_home.folder().getChildFile("Documents/vantelo/bundles/P1"); }
    juce::File polvane() const { return m_resources.getChildFile("Polvane Audio"); }

protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_resources.getChildFile("Polvane Audio").createDirectory();
        m_bundles.add("P1", bundleRoot());
        Resource::setBundleResolver(&m_bundles);
    }

    void TearDown() override
    {
        // The resolver is registered as a plain pointer to a member, so it must be withdrawn
        // before the fixture is destroyed.
        Resource::setBundleResolver(nullptr);
        SettingsFixture::TearDown();
    }

    // Members are initialised in the order of declaration, so this must stay above m_resourcesEnv,
    // which reads it.
    juce::File m_resources = m_home.folder().getChildFile("Resources");
    ScopedEnv m_resourcesEnv { "VANTELO_RESOURCES_DIR", m_resources.getFullPathName() };
    FakeBundles m_bundles;
};
} // namespace vantelo::testing
