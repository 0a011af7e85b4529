// The smallest JUCE window program: one document window of Flashmere's size
// with an empty content component. With FLASHMERE_REPORT_FIRST_PAINT set it
// prints "first-paint <steady-clock nanoseconds>" when its first paint is
// done, as Flashmere's main window does, so scripts/benchmark can compare the two.
#include <juce_gui_basics/juce_gui_basics.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{
class Window : public juce::DocumentWindow
{
public:
    Window() : DocumentWindow ("Minimal", juce::Colours::darkgrey, DocumentWindow::allButtons, true)
    {
        setContentOwned (new juce::Component(), false);
        centreWithSize (650, 400);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

    void paintOverChildren (juce::Graphics& g) override
    {
        DocumentWindow::paintOverChildren (g);

        if (! std::exchange (painted, true) && std::getenv ("FLASHMERE_REPORT_FIRST_PAINT") != nullptr)
        {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf ("first-paint %lld\n", static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (now).count()));
            std::fflush (stdout);
        }
    }

private:
    bool painted = false;
};

class MinimalApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "MinimalJuceWindow"; }
    const juce::String getApplicationVersion() override { return FLASHMERE_VERSION; }
    void initialise (const juce::String&) override      { window = std::make_unique<Window>(); }
    void shutdown() override                            { window = nullptr; }

private:
    std::unique_ptr<Window> window;
};
}

START_JUCE_APPLICATION (MinimalApplication)
