// The style editor's backup list ("info.json" in the backup folder), left by a run that
// ended with styles and pads being edited: the next entry to the page offers it, and Yes
// reinstates its entries (the backed-up styles opened as their source files, modified).
// The input is the list; the backups it names are files of the scratch folder (a list
// naming files elsewhere is skipped: the page writes its own folder's only). Every
// document it opens must name a well-formed, absolute path.
#include "FuzzSupport.h"
#include "SeedStyles.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <memory>

namespace
{
using vantelo::ui::StyleEditorComponent;
using Backup = StyleEditorComponent::Backup;

/** The page's host: the backup's offer is answered Yes at once, other boxes as ever. */
struct YesToTheOffer : juce::Component, vantelo::ui::ViewServices, vantelo::ui::ViewServices::Host
{
    ViewServices& viewServices() override { return *this; }
    void tell(juce::String const& title, juce::String const& text, Box const& box,
              std::function<void(int)> done) override
    {
        if (title == Backup::OFFER_TITLE && done)
            done(1);
        else if (title != Backup::OFFER_TITLE)
            ViewServices::tell(title, text, box, std::move(done));
    }
};

struct Page
{
    Page()
    {
        Backup::folder().createDirectory();
        auto rich = fuzz::buildRichStyle();
        auto const bytes = fuzz::styleBytes(*rich);
        for (auto const* name : { "bk1.mid", "bk2.mid" })
            Backup::folder().getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize());
        undo.m_askModal = [](juce::String const&, juce::String const&, kormi::ui::MsgBox::Options const&) {
            return vantelo::ui::UndoStyle::ANSWER_NO;
        };
        page = std::make_unique<StyleEditorComponent>();
        page->setSize(1200, 800);
        host.addChildComponent(*page);
    }
    ~Page() { page.reset(); }

    std::unique_ptr<vantelo::Settings::Manager> settings = vantelo::Settings::Manager::create();
    vantelo::ui::UndoStyle undo;
    YesToTheOffer host;
    std::unique_ptr<StyleEditorComponent> page;
};

Page& page()
{
    static Page made;
    return made;
}

juce::String entry(int type, juce::String const& src, juce::String const& bk, bool active)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("type", type);
    o->setProperty("src", src);
    if (bk.isNotEmpty())
        o->setProperty("bk", bk);
    if (active)
        o->setProperty("active", true);
    return kormi::toJSON(juce::var(o), true);
}

/** Whether every "bk" of the list lies in the backup folder (or the list is not one). */
bool namesOwnBackupsOnly(juce::var const& list)
{
    if (auto const* entries = list.getArray())
        for (auto const& e : *entries)
            if (auto const bk = e.getProperty("bk", {}).toString(); juce::File::isAbsolutePath(bk))
                if (!juce::File(bk).isAChildOf(Backup::folder()))
                    return false;
    return true;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    auto& p = page();
    (void) p;
    auto const bk1 = Backup::folder().getChildFile("bk1.mid").getFullPathName();
    auto const bk2 = Backup::folder().getChildFile("bk2.mid").getFullPathName();
    auto const src = scratchFile("First.sty").getFullPathName();
    seeds.add("two styles and pads", "[" + entry(0, src, bk1, false) + ", "
                                         + entry(0, scratchFile("S\xC3\xA9.sty").getFullPathName(), bk2, true) + ", "
                                         + entry(1, "null", {}, false) + "]");
    seeds.add("escaped", juce::String("[{\"type\": 0, \"src\": \"/a\\ud83c\\udfb9.sty\", \"bk\": \"") + bk1
                             + "\", \"active\": 1}]");
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto& p = page();
    auto const info = Backup::folder().getChildFile(Backup::INFO);
    info.replaceWithData(data, size);
    if (!namesOwnBackupsOnly(kormi::readJSON(info)))
        return;
    p.page->onTabSelected(p.page.get());
    for (auto const& tab : p.page->m_styleBar.getTabs())
        if (auto* document = dynamic_cast<StyleEditorComponent::Document*>(tab->m_pDocument);
            document != nullptr && document->m_style != nullptr)
        {
            auto const path = document->m_style->m_file.getFullPathName();
            check(kormi::isWellFormed(path), "a reinstated style names a path that is not UTF-8");
            check(juce::File::isAbsolutePath(path), "a reinstated style names no absolute path");
        }
    juce::Component other;
    p.page->onTabChanging(p.page.get(), &other);
    p.page->onTabSelected(&other);
    p.page->m_styleBar.closeAll();
    info.deleteFile();
}
