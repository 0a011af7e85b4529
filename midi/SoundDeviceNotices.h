#pragma once

#include "midi/OutputChangeWatch.h"
#include <juce_core/juce_core.h>

// Linux: the kernel's own notice of sound devices coming and going, as the
// device nodes of a card appear in and vanish from the sound device folder
// (/dev/snd; watched with inotify, and waited for when the folder itself is
// not there yet, as on a machine that has never had a sound card). Each
// change of the folder is one notice.
OutputChangeWatch::Subscribe soundDeviceFolderNotices (const juce::String& folder = "/dev/snd");
