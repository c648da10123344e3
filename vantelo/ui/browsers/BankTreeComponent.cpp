/*
 * Ties the shared file browser to the current bank of the Banks registry. setFile passes the
 * chosen file to the registry, while the highlight and the delete refusal both ask isCurrentBank
 * and so agree on the active file. A rename is written into the bank object itself, because no
 * copy of its path is kept here.
 */
#include "vantelo/ui/browsers/BankTreeComponent.h"

#include "vantelo/arranger/Banks.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

namespace vantelo::ui
{
namespace
{
namespace bank_browser
{
/** The registry's current bank when it was read from file. */
bool isCurrentBank(juce::File const& file)
{
    // Without a registry or a current bank this is false for every file: nothing is highlighted
    // and no deletion is refused.
    auto* banks = Highlander<Banks>::instance();
    auto const bank = banks != nullptr ? banks->getBank() : nullptr;
    return bank != nullptr && bank->getFile() == file;
}
} // namespace bank_browser
} // namespace

BankTreeComponent::BankFilter::BankFilter(BankTreeComponent& owner)
    : Filter("vantelo bank files filter"), m_owner(owner)
{
    setUp(COLOUR, ICON, Resource::Bank);
}

bool BankTreeComponent::BankFilter::isSelected(juce::File const& file) const
{
    return !file.isDirectory() && bank_browser::isCurrentBank(file);
}

BankTreeComponent::BankTreeComponent()
{
    setName("Banks Explorer");
}

BankTreeComponent::~BankTreeComponent() = default;

bool BankTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    if (!bank_browser::isCurrentBank(file))
        return true;
    reason = "You may not delete the active bank";
    return false;
}

void BankTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newBank(directory);
}

void BankTreeComponent::setFile(juce::File const& file, bool)
{
    if (auto* banks = Highlander<Banks>::instance())
        banks->set(file);
}

juce::String BankTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Bank" : "bank";
}

void BankTreeComponent::onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const
{
    auto* banks = Highlander<Banks>::instance();
    // The bank still carries the old path here although the file has moved. Without the update
    // isCurrentBank would no longer match, and the active bank would lose both its highlight and
    // its protection.
    if (auto const bank = banks != nullptr ? banks->getBank() : nullptr)
        if (bank->getFile() == oldFile)
            bank->setFile(newFile);
}

void BankTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::banks_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
