#include "vantelo/bundles/BundleImport.h"

#include "kormi/JSON.h"
#include "kormi/SafePath.h"
#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IProgress.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Options.h"
#include "ombrix/ipc/ipc.h"

#include <spdlog/spdlog.h>

#include <cstring>

namespace vantelo
{
namespace
{
constexpr char const* kImportInfo = "info.json";
constexpr char const* kMapsPrefix = "__SAMPLER__/__MAPS__/";
constexpr char const* kSamplesPrefix = "__SAMPLER__/__SAMPLES__/";
constexpr char const* kSamplerPrefix = "__SAMPLER__/";
constexpr char const* kSoundFontsPrefix = "soundfonts/";
constexpr int kSamplerMapsFolder = 2;
constexpr int kSamplerSamplesFolder = 1;

juce::String displayName(Bundle const& b)
{
    return b.m_distinctiveName.isNotEmpty() ? b.m_distinctiveName : b.m_name;
}
} // namespace

juce::String BundleImport::readName(juce::File const& bundleFile)
{
    juce::ZipFile zip(bundleFile);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        auto const& name = zip.getEntry(i)->filename;
        if (!kormi::isWellFormed(name) || !name.equalsIgnoreCase(kImportInfo))
            continue;
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        juce::var json;
        if (in == nullptr || kormi::parseJSON(kormi::readText(*in), json).failed())
            return {};
        for (auto const* key : { "distinctive_name", "name" })
            if (json.hasProperty(key) && !json[key].isMethod())
                return json[key].toString();
        return {};
    }
    return {};
}

juce::File BundleImport::bundlesFolder()
{
    auto const path = Settings::getString(Settings::Id::bundles_directory);
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

juce::File BundleImport::soundFontFolder()
{
    if (auto const xml = Settings::getXml(Settings::Id::soundfont_directories))
    {
        std::vector<juce::String> folders;
        kormi::fromXmlElement(*xml, "directory", folders);
        for (auto const& f : folders)
            if (f.isNotEmpty() && juce::File::isAbsolutePath(f))
                return juce::File(f);
    }
    return getAppUserDirectory().getChildFile("soundfonts");
}

juce::File BundleImport::folderFor(juce::File const& bundleFile, juce::File const& bundles)
{
    // ".vbnl" has no stem (JUCE would take the whole name for one), and a stem with a
    // leading "." would make a hidden folder like the import's own staging folder.
    auto const name = bundleFile.getFileName();
    auto const stem =
        name.endsWithIgnoreCase(".vbnl") ? name.dropLastCharacters(5) : bundleFile.getFileNameWithoutExtension();
    if (bundles == juce::File() || !kormi::isPlainName(stem) || stem.startsWithChar('.'))
        return {};
    auto const folder = bundles.getChildFile(stem);
    return folder.getParentDirectory() == bundles ? folder : juce::File();
}

juce::String BundleImport::keepBothName(juce::String name, Bundles const& bundles)
{
    for (int counter = 2; folderNamed(name, bundles) != juce::File(); ++counter)
        name << " " << counter;
    return name;
}

juce::File BundleImport::folderNamed(juce::String const& name, Bundles const& bundles)
{
    for (auto const& [id, bundle] : bundles.m_bundles)
        if (bundle != nullptr && displayName(*bundle).equalsIgnoreCase(name))
            return bundle->m_folder;
    return {};
}

BundleImport::BundleImport() = default;
BundleImport::~BundleImport() = default;

void BundleImport::run(IProgress* progress)
{
    m_soundFontsInstalled = false;
    m_replaceFailed = false;
    m_written.clear();
    juce::ZipFile zip(m_file);
    if (zip.getNumEntries() == 0)
    {
        m_error = "Not a valid Vantelo bundle";
        return;
    }
    auto const bundles = bundlesFolder();
    if (bundles == juce::File())
    {
        m_error = "No bundles folder is set";
        return;
    }
    if (!bundles.isDirectory())
        if (auto const made = bundles.createDirectory(); made.failed())
        {
            m_error = made.getErrorMessage();
            return;
        }
    auto const target = folderFor(m_file, bundles);
    if (target == juce::File())
    {
        m_error = "Not a valid Vantelo bundle";
        return;
    }
    // Hidden, so that no scan of the bundles folder takes it for a bundle.
    auto const staging = bundles.getNonexistentChildFile("." + target.getFileName() + ".import", "", false);
    if (auto const made = staging.createDirectory(); made.failed())
    {
        m_error = made.getErrorMessage();
        return;
    }
    if (progress != nullptr)
        progress->message("Please Wait...");
    if (!unpackAll(zip, staging, progress))
    {
        rollBack(staging);
        return;
    }

    auto const info = staging.getChildFile(kImportInfo);
    if (info.existsAsFile())
    {
        auto json = kormi::readJSON(info);
        if (auto* object = json.getDynamicObject())
        {
            object->setProperty("distinctive_name", m_name);
            info.replaceWithText(kormi::toJSON(json));
        }
    }

    if (m_replace != juce::File() && m_replace.exists())
    {
        if (!m_replace.isAChildOf(bundles) || !m_replace.deleteRecursively(false))
        {
            m_replaceFailed = true;
            m_error = "Could not delete the existing bundle";
            rollBack(staging);
            return;
        }
    }
    if (target.exists() || !staging.moveFileTo(target))
    {
        m_error = "Could not install the bundle into " + target.getFullPathName();
        rollBack(staging);
        return;
    }
    if (auto* registry = Highlander<Bundles>::instance())
        registry->reset();
    m_ombrix.reset();
    m_error = {};
}

bool BundleImport::unpackAll(juce::ZipFile& zip, juce::File const& staging, IProgress* progress)
{
    auto const n = zip.getNumEntries();
    for (int i = 0; i < n; ++i)
    {
        if (progress != nullptr)
            progress->value((double) (i + 1) / (double) n);
        auto const* entry = zip.getEntry(i);
        auto const& name = entry->filename;
        // The archive keeps a name's bytes as stored; string operations would read past
        // the end of one that is not UTF-8.
        if (!kormi::isWellFormed(name))
        {
            m_error = "Refused bundle entry " + kormi::wellFormed(name) + ": its name is not UTF-8";
            return false;
        }
        if (entry->isSymbolicLink)
        {
            m_error = "Refused bundle entry " + name + ": a symbolic link";
            return false;
        }
        juce::File destination;
        juce::String below = name;
        bool keepExisting = true;
        bool remember = true;
        if (name.startsWith(kMapsPrefix) || name.startsWith(kSamplesPrefix))
        {
            bool const maps = name.startsWith(kMapsPrefix);
            destination = samplerFolder(maps ? kSamplerMapsFolder : kSamplerSamplesFolder);
            if (destination == juce::File())
                return false;
            below = name.substring((int) std::strlen(maps ? kMapsPrefix : kSamplesPrefix));
        }
        else if (name.startsWith(kSamplerPrefix))
        {
            continue;
        }
        else if (name.startsWith(kSoundFontsPrefix))
        {
            destination = soundFontFolder();
            destination.createDirectory();
            below = name.substring((int) std::strlen(kSoundFontsPrefix));
            m_soundFontsInstalled = true;
        }
        else
        {
            destination = staging;
            keepExisting = false;
            remember = false; // goes with the staging folder
        }
        auto const file = kormi::childInside(destination, below);
        if (file == juce::File())
        {
            m_error = "Refused bundle entry " + name;
            return false;
        }
        if (!unpackEntry(zip, i, file, keepExisting, remember))
        {
            m_error = "Failed to unpack " + name;
            return false;
        }
    }
    return true;
}

bool BundleImport::unpackEntry(juce::ZipFile& zip, int index, juce::File const& target, bool keepExisting,
                               bool remember)
{
    if (zip.getEntry(index)->filename.endsWithChar('/'))
        return target.createDirectory().wasOk();
    if (target.exists())
    {
        if (keepExisting)
            return true;
        if (target.isDirectory() || !target.deleteFile())
            return false;
    }
    if (target.getParentDirectory().createDirectory().failed())
        return false;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    if (in == nullptr)
        return false;
    {
        juce::FileOutputStream out(target);
        if (out.failedToOpen())
            return false;
        if (remember)
            m_written.push_back(target);
        out.writeFromInputStream(*in, -1);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return true;
}

juce::File BundleImport::samplerFolder(int kind)
{
    auto* client = m_pSamplerClient;
    if (client == nullptr)
    {
        if (m_ombrix == nullptr)
            if (auto* manager = Highlander<PluginsManager>::instance())
                m_ombrix.reset(manager->createOmbrixForIPC());
        client = m_ombrix != nullptr ? m_ombrix->client() : nullptr;
    }
    if (client == nullptr)
    {
        m_error = "Native sampler is not available";
        return {};
    }
    char buffer[kSamplerFolderCapacity] = {};
    client->get_directory_of(kind, buffer, kSamplerFolderCapacity);
    auto const* end = static_cast<char const*>(std::memchr(buffer, 0, sizeof(buffer)));
    auto const path = end != nullptr ? kormi::textFromBytes(buffer, (size_t) (end - buffer)) : juce::String();
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
    {
        m_error = "Native sampler has no folder for its files";
        return {};
    }
    juce::File const folder(path);
    folder.createDirectory();
    if (!folder.isDirectory())
    {
        m_error = "Native sampler has no folder for its files";
        return {};
    }
    return folder;
}

void BundleImport::rollBack(juce::File const& staging)
{
    staging.deleteRecursively(false);
    for (auto const& f : m_written)
        f.deleteFile();
    m_written.clear();
    m_ombrix.reset();
}
} // namespace vantelo
