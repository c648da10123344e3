#pragma once

#include "kormi/ui/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kormi::ui
{
/*  A multi-page dialog: a help panel on top, one page below it, and "Previous",
    "Next" (or "Finish" on the last page) and "Cancel" at the bottom. Everything
    specific lives in an Impl; the window only navigates. Return acts as Next/Finish and
    Escape as Cancel. Message thread only.
*/
class WizardWindow : public juce::Component, public juce::Button::Listener
{
public:
    class Impl
    {
    public:
        virtual char const* wizardGetName() const = 0;
        virtual int wizardGetWidth() const = 0;
        virtual int wizardGetHeight() const = 0;
        /** The page component of page (owned by the Impl); null past the last page. */
        virtual juce::Component* wizardGetComponent(int page) = 0;
        virtual bool wizardCanNext(int page) = 0;
        /** True closes the wizard. */
        virtual bool wizardFinish() = 0;
        /** Below 1: no help panel, the page starts at the top. */
        virtual int wizardHelpHeight(int page) const = 0;
        virtual void wizardGetHelp(int page, juce::String& title, juce::String& text) = 0;
        virtual ~Impl() = default;
    };

    class Parent : public juce::DialogWindow
    {
    public:
        explicit Parent(WizardWindow* wizard);
        void closeButtonPressed() override;

        WizardWindow* m_pWizard;
    };

    /** Builds the wizard for impl (owned); show() puts it in its window. */
    explicit WizardWindow(Impl* impl);
    ~WizardWindow() override;

    /** Builds and shows the wizard modally without blocking; impl is owned from now on. */
    static void show(Impl* impl);

    void updateUI();
    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

    Parent* m_pParent = nullptr;
    Panel m_help { {}, nullptr, false };
    juce::TextButton m_previous;
    juce::TextButton m_next;
    juce::TextButton m_cancel;
    std::unique_ptr<Impl> m_impl;
    int m_page = 0;

private:
    void endWith(int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WizardWindow)
};
} // namespace kormi::ui
