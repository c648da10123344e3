#pragma once

#include "kormi/ui/MenuBox.h"
#include "kormi/ui/SVGButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kormi::ui
{
/*  A bar of document tabs (120 x 22 each) with close buttons and a menu of all open
    documents at the right end. The bar decides which document is active and tells its
    listeners; the owner shows the document itself. Documents are the owner's: the bar
    never deletes them. A close click is carried out later, through the message queue,
    and does nothing when its tab is gone by then. Message thread only.
*/
class MultiDocumentComponent : public juce::Component, private juce::ComponentListener
{
public:
    class Document : public juce::Component
    {
    public:
        /** False: no close button. */
        virtual bool canClose() const = 0;
    };

    class Listener
    {
    public:
        virtual void onDocumentActivated(MultiDocumentComponent* bar, Document* d) = 0;
        virtual void onDocumentClosing(MultiDocumentComponent* bar, Document* d) = 0;
        virtual bool canActivateDocument(MultiDocumentComponent* bar, Document* d) = 0;
        virtual ~Listener() = default;
    };

    class Tab : public juce::Component
    {
    public:
        Tab(MultiDocumentComponent* owner, Document* document);
        ~Tab() override;

        void paint(juce::Graphics& g) override;
        void resized() override;
        void mouseEnter(juce::MouseEvent const& e) override;
        void mouseExit(juce::MouseEvent const& e) override;
        void mouseDown(juce::MouseEvent const& e) override;

        MultiDocumentComponent* m_pOwner;
        Document* m_pDocument;
        SVGButton m_close;
        bool m_active = false;
        bool m_closable = false;
    };

    MultiDocumentComponent();
    ~MultiDocumentComponent() override;

    void addDocument(Document* d);
    void activate(Document* d);
    /** Closes every tab (listeners told, documents kept) and hides the documents menu. */
    void closeAll();
    std::shared_ptr<juce::PopupMenu> getDocumentsMenu();
    void onSelectDocument(int id);
    void updateLayout();
    void addListener(Listener* l);
    void removeListener(Listener* l);

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::vector<std::unique_ptr<Tab>> const& getTabs() const noexcept { return m_tabs; }

    std::unique_ptr<juce::Drawable> m_closeIcon;
    std::unique_ptr<juce::Drawable> m_closeIconOver;
    MenuBox m_menu;
    int m_firstVisible = 0;
    int m_tabWidth = 120;
    int m_stripHeight = 22;
    bool m_notificationsOff = false;

private:
    void componentNameChanged(juce::Component& c) override;
    void close(Tab* tab);

    std::vector<std::unique_ptr<Tab>> m_tabs;
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiDocumentComponent)
};
} // namespace kormi::ui
