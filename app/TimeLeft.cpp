#include "app/TimeLeft.h"
#include "app/Texts.h"
#include <cmath>

juce::String TimeLeft::text (double progress, double nowMs)
{
    constexpr double secondMs = 1000.0;
    const double elapsedMs = nowMs - startMs;
    if (startMs < 0.0 || elapsedMs < secondMs || progress <= 0.0 || progress >= 1.0 || total <= 0)
        return {};

    if (lastText.isNotEmpty() && nowMs >= lastTextMs && nowMs - lastTextMs < secondMs)
        return lastText;

    const double sent = progress * static_cast<double> (total);
    const double bytesPerSecond = sent * 1000.0 / elapsedMs;
    const auto secondsLeft = static_cast<int> (std::ceil ((static_cast<double> (total) - sent) / bytesPerSecond));

    const auto left = secondsLeft >= 60 ? juce::String (secondsLeft / 60) + Texts::minutesShort + " " + juce::String (secondsLeft % 60) + Texts::secondsShort
                                        : juce::String (secondsLeft) + Texts::secondsShort;
    lastText = juce::String (bytesPerSecond / 1000.0, 1) + Texts::kilobytesPerSecond + ", " + left + Texts::timeLeftEnd;
    lastTextMs = nowMs;
    return lastText;
}
