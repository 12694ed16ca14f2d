#include "tools/host/ZHostedPlugin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// Lower case without blanks: "2.5 S" and "2.5s" read alike.
std::string Folded(const std::string& text)
{
    std::string folded;
    for (char c : text)
        if (!std::isspace(uint8_t(c)))
            folded += char(std::tolower(uint8_t(c)));
    return folded;
}

// The leading number of a folded text and what follows it (the unit); false when it does not start with one.
bool SplitNumber(const std::string& folded, double& number, std::string& unit)
{
    const char* begin = folded.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(number))
        return false;
    unit = std::string(end);
    // "k" before a unit multiplies ("1.8 kHz" against "1783 Hz").
    if (unit.size() > 1 && unit[0] == 'k')
    {
        number *= 1000.0;
        unit.erase(0, 1);
    }
    return true;
}
}  // namespace

bool ZHostedPlugin::ParameterFromText(int32_t index, const std::string& text, float& normalised)
{
    const std::string wanted = Folded(text);
    double wantedNumber = 0.0;
    std::string wantedUnit;
    const bool numeric = SplitNumber(wanted, wantedNumber, wantedUnit);
    const float previous = GetParameter(index);
    // The number the plug-in shows at x, NaN when its text has another unit or none.
    const auto shownNumber = [&](float x, bool& same)
    {
        SetParameter(index, x);
        const std::string shown = Folded(GetParameterDisplay(index) + GetParameterLabel(index));
        same = shown == wanted;
        double number = 0.0;
        std::string unit;
        return SplitNumber(shown, number, unit) && unit == wantedUnit ? number
                                                                      : std::numeric_limits<double>::quiet_NaN();
    };
    // A coarse scan finds a text that matches, or the step whose two ends show numbers on either side of the
    // wanted one; bisection within that step then finds the value (the texts between two steps rise or fall).
    constexpr int32_t kSteps = 100;
    bool found = false;
    double lastNumber = std::numeric_limits<double>::quiet_NaN();
    for (int32_t i = 0; i <= kSteps && !found; ++i)
    {
        const float x = float(i) / kSteps;
        bool same = false;
        const double number = shownNumber(x, same);
        if (same)
        {
            normalised = x;
            found = true;
        }
        else if (numeric && !std::isnan(number) && !std::isnan(lastNumber) &&
                 std::min(number, lastNumber) <= wantedNumber && wantedNumber <= std::max(number, lastNumber))
        {
            float low = float(i - 1) / kSteps, high = x;
            const bool rising = number >= lastNumber;
            for (int32_t k = 0; k < 24; ++k)
            {
                const float middle = 0.5f * (low + high);
                const double m = shownNumber(middle, same);
                if (same)
                {
                    low = high = middle;
                    break;
                }
                if (std::isnan(m))
                    break;
                ((m < wantedNumber) == rising ? low : high) = middle;
            }
            // The texts round: of the two ends the one whose text lies nearer the wanted number.
            const double atLow = shownNumber(low, same), atHigh = shownNumber(high, same);
            normalised = std::fabs(atHigh - wantedNumber) < std::fabs(atLow - wantedNumber) ? high : low;
            found = true;
        }
        lastNumber = number;
    }
    SetParameter(index, previous);
    return found;
}
