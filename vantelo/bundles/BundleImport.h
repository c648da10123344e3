#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace ombrix::ipc
{
class client;
} // namespace ombrix::ipc

namespace vantelo
{
class Bundles;
class IProgress;
class OmbrixInstrument;

/*  Installs a ".vbnl" bundle file: the resources into a folder of their own under the
    bundles folder (named after the file without its extension), the sampler's maps and
    samples into the sampler's folders, the SoundFonts into the first SoundFont folder,
    and the bundle's display name into the installed "info.json" as "distinctive_name".

    Nothing is installed unless the whole bundle is: the resources are unpacked into a
    hidden folder inside the bundles folder that takes the bundle folder's place (and
    the place of the folder to replace, when one is given) only once every entry is
    written; sampler and SoundFont files written before a failing entry are removed
    again. Every target stays inside its destination: names that are absolute, climb
    out with "..", pass through a symbolic link, or are symbolic-link entries fail the
    import. Sampler and SoundFont files already present are kept.

    Message thread (the import command's progress task).
*/
class BundleImport
{
public:
    static constexpr int kSamplerFolderCapacity = 2048;

    /** The bundle name in the file's "info.json": "distinctive_name", else "name", else "". */
    static juce::String readName(juce::File const& bundleFile);

    /** The bundles folder of the settings; empty when none is set. */
    static juce::File bundlesFolder();

    /** The first SoundFont folder of the settings, else the application's "soundfonts" folder. */
    static juce::File soundFontFolder();

    /** The folder a bundle file installs into: the bundles folder's child named after the
        file without its extension; empty when that name is empty, begins with "." (".",
        "..", a hidden folder) or does not make a direct child of the bundles folder. */
    static juce::File folderFor(juce::File const& bundleFile, juce::File const& bundles);

    /** The name for "Keep Both": " 2", " 3"... appended, each to the name before, while
        an installed bundle's display name equals it (ignoring case). */
    static juce::String keepBothName(juce::String name, Bundles const& bundles);

    /** The folder of the first installed bundle (registry order) whose display name
        equals name, ignoring case; empty when none. */
    static juce::File folderNamed(juce::String const& name, Bundles const& bundles);

    BundleImport();
    ~BundleImport();
    BundleImport(BundleImport const&) = delete;
    BundleImport& operator=(BundleImport const&) = delete;

    /** Unpacks m_file. Sets m_error ("" on success) and m_soundFontsInstalled; on
        success the registry (when there is one) is scanned again. */
    void run(IProgress* progress);

    juce::File m_file;
    /** Written into the installed "info.json" as "distinctive_name". */
    juce::String m_name;
    /** An installed bundle folder to remove once the new one is complete; may be empty. */
    juce::File m_replace;
    juce::String m_error;
    /** The replaced folder could not be removed (the new bundle is not installed). */
    bool m_replaceFailed = false;
    bool m_soundFontsInstalled = false;

    /** The sampler's client to ask for folders; when null the sampler is made on first need. */
    ombrix::ipc::client* m_pSamplerClient = nullptr;

private:
    bool unpackAll(juce::ZipFile& zip, juce::File const& staging, IProgress* progress);
    bool unpackEntry(juce::ZipFile& zip, int index, juce::File const& target, bool keepExisting, bool remember);
    juce::File samplerFolder(int kind);
    void rollBack(juce::File const& staging);

    std::unique_ptr<OmbrixInstrument> m_ombrix;
    std::vector<juce::File> m_written;
};
} // namespace vantelo
