// In-process measurements for scripts/benchmark, with the program's own classes:
//
//   FlashmereBench overhead RUNS
//       RUNS transfers of the built-in image to a virtual device that takes every
//       message at once; per transfer one line
//       "transfer <ms from startUpdate to "Update completed"> <message-thread locks> <progress notifications>"
//   FlashmereBench responsiveness RATE
//       the real main window and panel, a transfer to a virtual device taking RATE
//       bytes per second through a 4096-byte buffer, and a 1 ms timer on the message thread; prints
//       "idle-lateness-ms <max>" for the second before the transfer (after
//       half a second for the window to come up) and
//       "lateness-ms <max> <99th percentile> <ticks>" during it, and
//       "worst-at-ms <ms after the click> <progress then>" for the largest, and
//       "busy-ms <max>": the most processor time the message thread used
//       between two ticks during the transfer (its own work, as opposed to
//       time it waited or was not scheduled).
//   FlashmereBench cpu RATE
//       the real main window and panel, up and idle for a second, then two
//       more idle seconds, then one transfer started with the update button
//       to a virtual device taking RATE bytes per second through a 4096-byte
//       buffer (0: at once); prints "cpu <processor s> <wall s> <idle processor
//       s per s>": the process's processor time from the click until the panel
//       shows "Update completed", the wall time of that, and the process's
//       processor time per second while it sat idle before the click.
#include "app/CommandLine.h"
#include "app/ContentComp.h"
#include "app/MainWindow.h"
#include "protocol/ProtocolTexts.h"
#include "firmware/FirmwareImage.h"
#include "lookandfeel/TemplateLookAndFeel.h"
#include "midi/MidiInterfaceClass.h"
#include "midi/VirtualMidiDevices.h"
#include "protocol/BasicSysexProtocolClass.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <iostream>
#include <vector>

// Counts the message-thread locks taken through the framework's tryEnter
// (the protocol takes none; the count shows that it stays so): the linker
// sends every try here (see bench/CMakeLists.txt), and the ones that got the
// lock are counted.
static std::atomic<int> messageThreadLocks { 0 };

extern "C" bool __real__ZNK4juce14MessageManager4Lock8tryEnterEv (const void* self);
extern "C" bool __wrap__ZNK4juce14MessageManager4Lock8tryEnterEv (const void* self)
{
    const bool gained = __real__ZNK4juce14MessageManager4Lock8tryEnterEv (self);
    if (gained)
        ++messageThreadLocks;
    return gained;
}

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_nsec) / 1.0e6;
}

void reportProblem (const juce::String& problem) { std::cerr << "FlashmereBench: " << problem << std::endl; }

//==============================================================================
class OverheadRuns : private juce::ChangeListener,
                     private juce::Timer
{
public:
    explicit OverheadRuns (int runsToDo)
        : runs (runsToDo),
          midi (true, false, createVirtualMidiDevices ("Pedal", reportProblem)),
          protocol (&midi, &image)
    {
        midi.selectOutputDevice (1);
        protocol.addChangeListener (this);
    }

    ~OverheadRuns() override { protocol.removeChangeListener (this); }

    void start() { startNext(); }

private:
    void startNext()
    {
        if (done == runs)
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        notifications = 0;
        locksAtStart = messageThreadLocks.load();
        startedAt = nowMs();
        protocol.startUpdate();
        // Only now: the reset to 0 is told inside startUpdate, still with the
        // last transfer's "Update completed".
        waitingForCompletion = true;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Every callback tells a progress and a status; those that tell a new
        // progress are the progress notifications.
        const auto told = protocol.getProgress();
        if (told != lastToldProgress)
        {
            lastToldProgress = told;
            ++notifications;
        }

        if (waitingForCompletion && protocol.getStatusText() == ProtocolTexts::statusCompleted)
        {
            completedAfterMs = nowMs() - startedAt;
            waitingForCompletion = false;
            startTimer (1);   // the next run starts once the worker has ended
        }
    }

    void timerCallback() override
    {
        if (protocol.isThreadRunning())
            return;

        stopTimer();
        if (protocol.getOutcome() != BasicSysexProtocolClass::Outcome::completed)
            reportProblem ("a transfer did not complete");

        std::printf ("transfer %.3f %d %d\n", completedAfterMs, messageThreadLocks.load() - locksAtStart, notifications);
        std::fflush (stdout);
        ++done;
        startNext();
    }

    const int runs;
    int done = 0;
    BuiltInFirmwareImage image;
    MidiInterfaceClass midi;
    BasicSysexProtocolClass protocol;
    double startedAt = 0.0, completedAfterMs = 0.0, lastToldProgress = 0.0;
    int locksAtStart = 0, notifications = 0;
    bool waitingForCompletion = false;
};

//==============================================================================
class Responsiveness : private juce::Timer
{
public:
    explicit Responsiveness (const juce::String& rate)
    {
        setenv (virtualMidiVariable, ("Pedal,rate=" + rate + ",buffer=4096").toRawUTF8(), 1);
        window = std::make_unique<MainWindow> (makePanelSetup ({}, createMidiDevicesForThisRun()));
        window->getContentComp()->getMidiInterface()->selectOutputDevice (1);
    }

    void start()
    {
        phaseStartedAt = lastTick = nowMs();
        lastCpu = threadCpuMs();
        startTimer (1);
    }

private:
    void timerCallback() override
    {
        const auto now = nowMs();
        const auto lateness = now - lastTick - 1.0;
        lastTick = now;
        const auto cpu = threadCpuMs();
        const auto busy = cpu - lastCpu;
        lastCpu = cpu;
        auto* protocol = window->getContentComp()->getProtocol();

        if (phase == Phase::idle)
        {
            if (now - phaseStartedAt > 500.0)
                idleMax = std::max (idleMax, lateness);

            if (now - phaseStartedAt > 1500.0)
            {
                phase = Phase::transfer;
                transferStartedAt = now;
                window->getContentComp()->getUpdateButton()->triggerClick();
            }
            return;
        }

        if (protocol->isThreadRunning() || protocol->getOutcome() == BasicSysexProtocolClass::Outcome::none)
        {
            if (latenesses.empty() || lateness > *std::max_element (latenesses.begin(), latenesses.end()))
            {
                worstAt = now - transferStartedAt;
                progressAtWorst = protocol->getProgress();
            }

            latenesses.push_back (lateness);
            busyMax = std::max (busyMax, busy);
            return;
        }

        stopTimer();
        if (protocol->getOutcome() != BasicSysexProtocolClass::Outcome::completed)
            reportProblem ("the transfer did not complete");

        std::sort (latenesses.begin(), latenesses.end());
        const auto p99 = latenesses.empty() ? 0.0 : latenesses[latenesses.size() * 99 / 100];
        std::printf ("idle-lateness-ms %.3f\n", idleMax);
        std::printf ("lateness-ms %.3f %.3f %d\n", latenesses.empty() ? 0.0 : latenesses.back(), p99,
                     static_cast<int> (latenesses.size()));
        std::printf ("worst-at-ms %.1f %.2f\n", worstAt, progressAtWorst);
        std::printf ("busy-ms %.3f\n", busyMax);
        std::fflush (stdout);
        window = nullptr;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    enum class Phase { idle, transfer };
    Phase phase = Phase::idle;
    std::unique_ptr<MainWindow> window;
    double phaseStartedAt = 0.0, lastTick = 0.0, idleMax = 0.0, transferStartedAt = 0.0, worstAt = 0.0, progressAtWorst = 0.0;
    double lastCpu = 0.0, busyMax = 0.0;
    std::vector<double> latenesses;
};

//==============================================================================
// One transfer from the real window, started with the update button once the
// window has been up and idle for a while; prints
// "cpu <processor s, click to completion> <wall s> <idle processor s per s>",
// the last measured over two idle seconds before the click.
class TransferCpu : private juce::Timer
{
public:
    explicit TransferCpu (const juce::String& rate)
    {
        const auto device = rate.getIntValue() > 0 ? "Pedal,rate=" + rate + ",buffer=4096" : juce::String ("Pedal");
        setenv (virtualMidiVariable, device.toRawUTF8(), 1);
        window = std::make_unique<MainWindow> (makePanelSetup ({}, createMidiDevicesForThisRun()));
        window->getContentComp()->getMidiInterface()->selectOutputDevice (1);
    }

    void start()
    {
        phaseStartedAt = nowMs();
        startTimer (20);
    }

private:
    static double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) / 1.0e6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    void timerCallback() override
    {
        const auto now = nowMs();
        auto* panel = window->getContentComp();
        auto* protocol = panel->getProtocol();

        switch (phase)
        {
            case Phase::settling:
                if (now - phaseStartedAt >= 1000.0)
                {
                    phase = Phase::idle;
                    phaseStartedAt = now;
                    cpuAtPhaseStart = processCpuSeconds();
                }
                return;

            case Phase::idle:
                if (now - phaseStartedAt >= 2000.0)
                {
                    idleCpuPerSecond = (processCpuSeconds() - cpuAtPhaseStart) / ((now - phaseStartedAt) / 1000.0);
                    phase = Phase::transfer;
                    phaseStartedAt = nowMs();
                    cpuAtPhaseStart = processCpuSeconds();
                    panel->getUpdateButton()->triggerClick();
                }
                return;

            case Phase::transfer:
                break;
        }

        // Done once the worker has ended and the panel has been told so.
        if (protocol->isThreadRunning() || protocol->getOutcome() == BasicSysexProtocolClass::Outcome::running
            || ! panel->getProgressLabel()->getText().endsWith (ProtocolTexts::statusCompleted))
            return;

        stopTimer();
        std::printf ("cpu %.4f %.4f %.4f\n", processCpuSeconds() - cpuAtPhaseStart, (nowMs() - phaseStartedAt) / 1000.0,
                     idleCpuPerSecond);
        std::fflush (stdout);
        window = nullptr;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    enum class Phase { settling, idle, transfer };
    Phase phase = Phase::settling;
    std::unique_ptr<MainWindow> window;
    double phaseStartedAt = 0.0, cpuAtPhaseStart = 0.0, idleCpuPerSecond = 0.0;
};
}

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    const juce::String value = argc > 2 ? argv[2] : "";

    if (mode != "overhead" && mode != "responsiveness" && mode != "cpu")
    {
        std::cerr << "usage: FlashmereBench overhead RUNS | responsiveness RATE | cpu RATE" << std::endl;
        return 2;
    }

    // As in the program: counting as a standalone application installs the
    // framework's X error handlers.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI framework;
    TemplateLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    std::unique_ptr<OverheadRuns> overhead;
    std::unique_ptr<Responsiveness> responsiveness;
    std::unique_ptr<TransferCpu> cpu;

    if (mode == "overhead")
    {
        overhead = std::make_unique<OverheadRuns> (juce::jmax (1, value.getIntValue()));
        juce::MessageManager::callAsync ([&] { overhead->start(); });
    }
    else if (mode == "cpu")
    {
        cpu = std::make_unique<TransferCpu> (value.isEmpty() ? juce::String ("48000") : value);
        juce::MessageManager::callAsync ([&] { cpu->start(); });
    }
    else
    {
        responsiveness = std::make_unique<Responsiveness> (value.isEmpty() ? juce::String ("48000") : value);
        juce::MessageManager::callAsync ([&] { responsiveness->start(); });
    }

    juce::MessageManager::getInstance()->runDispatchLoop();
    overhead = nullptr;
    responsiveness = nullptr;
    cpu = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
