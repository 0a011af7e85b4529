#include "app/AutomaticRun.h"

bool AutomaticRun::startsAtOnce (const CommandLineOptions& options, const FirmwareImage* chosen)
{
    return options.autoUpdate && chosen != nullptr;
}

bool AutomaticRun::endsTheRun (PedalUpdate::State state, bool withWindow)
{
    if (state == PedalUpdate::State::ready || state == PedalUpdate::State::running)
        return false;

    return ! withWindow || state == PedalUpdate::State::completed;
}

int AutomaticRun::exitStatusOf (PedalUpdate::State state)
{
    return state == PedalUpdate::State::completed ? 0 : failed;
}
