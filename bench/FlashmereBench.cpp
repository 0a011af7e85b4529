// In-process measurements for scripts/benchmark, with the program's own classes:
//
//   FlashmereBench overhead RUNS
//       RUNS transfers of the built-in image to a virtual device that takes every
//       message at once; per transfer one line
//       "transfer <ms from startUpdate to "Update completed"> <message-thread locks> <progress notifications>"
//   FlashmereBench responsiveness RATE
//       the real main window and panel, a transfer to a virtual device taking RATE
//       bytes per second, and a 1 ms timer on the message thread; prints
//       "idle-lateness-ms <max>" for the second before the transfer (after
//       half a second for the window to come up) and
//       "lateness-ms <max> <99th percentile> <ticks>" during it, and
//       "worst-at-ms <ms after the click> <progress then>" for the largest, and
//       "busy-ms <max>": the most processor time the message thread used
//       between two ticks during the transfer (its own work, as opposed to
//       time it waited or was not scheduled).
#include "app/CommandLine.h"
#include "app/ContentComp.h"
#include "app/MainWindow.h"
#include "app/Texts.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiInterfaceClass.h"
#include "midi/VirtualMidiDevices.h"
#include "protocol/BasicSysexProtocolClass.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

// Counts the message-thread locks a worker takes (the protocol and the progress
// reporter take them through WorkerMessageLock, which tries the framework's
// lock until it gets it): the linker sends every try here (see
// bench/CMakeLists.txt), and the ones that got the lock are counted.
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
        waitingForCompletion = true;
        locksAtStart = messageThreadLocks.load();
        startedAt = nowMs();
        inStartUpdate = true;
        protocol.startUpdate();
        inStartUpdate = false;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Progress is told synchronously (on the worker, or in startUpdate);
        // status changes come later on the message thread.
        if (inStartUpdate || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            ++notifications;
            return;
        }

        if (waitingForCompletion && protocol.getStatusText() == Texts::statusCompleted)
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
    double startedAt = 0.0, completedAfterMs = 0.0;
    int locksAtStart = 0, notifications = 0;
    bool inStartUpdate = false, waitingForCompletion = false;
};

//==============================================================================
class Responsiveness : private juce::Timer
{
public:
    explicit Responsiveness (const juce::String& rate)
    {
        setenv (virtualMidiVariable, ("Pedal,rate=" + rate).toRawUTF8(), 1);
        window = std::make_unique<MainWindow> (juce::String());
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
}

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    const juce::String value = argc > 2 ? argv[2] : "";

    if (mode != "overhead" && mode != "responsiveness")
    {
        std::cerr << "usage: FlashmereBench overhead RUNS | responsiveness RATE" << std::endl;
        return 2;
    }

    // As in the program: counting as a standalone application installs the
    // framework's X error handlers.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI framework;
    bAutoUpdate = false;

    std::unique_ptr<OverheadRuns> overhead;
    std::unique_ptr<Responsiveness> responsiveness;

    if (mode == "overhead")
    {
        overhead = std::make_unique<OverheadRuns> (juce::jmax (1, value.getIntValue()));
        juce::MessageManager::callAsync ([&] { overhead->start(); });
    }
    else
    {
        responsiveness = std::make_unique<Responsiveness> (value.isEmpty() ? juce::String ("48000") : value);
        juce::MessageManager::callAsync ([&] { responsiveness->start(); });
    }

    juce::MessageManager::getInstance()->runDispatchLoop();
    overhead = nullptr;
    responsiveness = nullptr;
    return 0;
}
