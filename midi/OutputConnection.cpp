/*
 * Holds the one open output port behind two locks. outputLock serialises sends, drains, opens and
 * closes, so a port is never swapped under a message. portLock guards the pointer for the quick
 * checks and the stop, which must not wait for a send. open keeps a live port of the same identity
 * and otherwise closes and reopens by identity; a failed send or drain records the port's failure,
 * closes it and calls onFailure.
 */
#include "midi/OutputConnection.h"

OutputConnection::OutputConnection (MidiDeviceLayer& deviceLayer)
    : devices (deviceLayer)
{
}

OutputConnection::~OutputConnection()
{
    close();
}

bool OutputConnection::open (const juce::String& identity)
{
    // The device already open stays open while its handle still reaches it:
    // closing it again could cut a transfer that has just started on it.
    {
        const juce::ScopedLock pl (portLock);
        if (port != nullptr && portIdentity == identity && port->isAlive())
            return true;
    }

    const juce::ScopedLock sl (outputLock);
    // close takes outputLock again, which juce::CriticalSection allows because it is re-entrant.
    close();

    // Opened by identity: the very device that was listed, or none.
    auto opened = devices.openOutput (identity);

    const juce::ScopedLock pl (portLock);
    port = std::move (opened);
    portIdentity = port != nullptr ? identity : juce::String();
    return port != nullptr;
}

void OutputConnection::close()
{
    const juce::ScopedLock sl (outputLock);
    std::unique_ptr<MidiOutputPort> closing;
    {
        const juce::ScopedLock pl (portLock);
        // The port is moved out under portLock and destroyed when closing goes out of scope, after
        // portLock is released but still under outputLock.
        closing = std::move (port);
        portIdentity = {};
    }
}

bool OutputConnection::isOpen() const
{
    const juce::ScopedLock pl (portLock);
    return port != nullptr;
}

bool OutputConnection::hasDied() const
{
    const juce::ScopedLock pl (portLock);
    return port != nullptr && ! port->isAlive();
}

int OutputConnection::sendSysex (const juce::uint8* data, int numBytes)
{
    const juce::ScopedLock sl (outputLock);

    if (port != nullptr && port->sendMessage (data, numBytes))
        return 0;

    failed();
    return -1;
}

bool OutputConnection::drainOutput()
{
    const juce::ScopedLock sl (outputLock);
    // failed() always returns false, so a failed drain closes the port and returns false.
    return (port != nullptr && port->drain()) || failed();
}

void OutputConnection::stopOutput()
{
    // Only portLock is taken, so a stop reaches a send that is waiting while it holds outputLock.
    const juce::ScopedLock pl (portLock);
    if (port != nullptr)
        port->stop();
}

bool OutputConnection::failed()
{
    // With no port to ask, the failure is recorded as gone.
    lastFailure = port != nullptr ? port->failure() : MidiOutputPort::Failure::gone;

    if (port != nullptr)
    {
        close();
        if (onFailure != nullptr)
            onFailure();
    }

    return false;
}
