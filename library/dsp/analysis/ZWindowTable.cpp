/*
 * Computes window points and their sums, or takes them from a process-wide list of windows built
 * earlier. Set returns early when nothing changed, else looks in the kept list when allowed, falls
 * back on Build and then offers a copy to the list. The points live either in the table's own
 * array or in a shared one, and view_ has to be renewed whenever that choice or the own array's
 * storage changes.
 */
#include "library/dsp/analysis/ZWindowTable.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZKeptList.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalWindows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Windows built by tables that keep them, by length, type, complement and attenuation: an instance's overlap
// processors build the same few again and again. Bounded: past the limit a window is built and not kept.
struct KeptWindow
{
    int32_t count = 0;
    int32_t type = 0;
    bool complement = false;
    double attenuation = 0.0;
    std::shared_ptr<const ZFloatArray> points;
    float sum = 0.0f;
    float sumOfSquares = 0.0f;
};

constexpr int32_t kKeptWindowLongest = 1 << 16;
}  // namespace

// b holds (x / 2)^k / k! and its square is the k-th term: x = 2 gives 1 + 1 + 0.25 + 0.028 and so
// on, about 2.28.
double ZWindowTable::BesselI0(double x)
{
    double sum = 1.0;
    double b = 1.0;
    for (int32_t k = 1; k <= 25; ++k)
    {
        b *= (x / 2.0) / double(k);
        const double term = b * b;
        sum += term;
        if (term < 1e-8 * sum)
            break;
    }
    return sum;
}

double ZWindowTable::KaiserBeta(double attenuationDb)
{
    return attenuationDb < 20.0 ? 0.0 : 0.1102 * (attenuationDb - 8.7);
}

void ZWindowTable::Free()
{
    points_.Free();
    shared_.reset();
    view_ = points_.Items();
    count_ = 0;
    sum_ = sumOfSquares_ = 0.0f;
}

void ZWindowTable::Set(int32_t n, int32_t type, bool complement)
{
    // The attenuation counts for every type, so changing it rebuilds a Hann window too.
    if (n == count_ && type == type_ && complement == complement_ && kaiserAttenuation == builtAttenuation_ &&
        PointCount() == (n > 0 ? n : 0))
        return;
    if (!keepBuilt || n < 1 || n > kKeptWindowLongest)
    {
        Build(n, type, complement);
        return;
    }
    ZKeptList<KeptWindow, 32>& kept = ZKeptList<KeptWindow, 32>::ForProcess();
    const auto matches = [&](const KeptWindow& k)
    { return k.count == n && k.type == type && k.complement == complement && k.attenuation == kaiserAttenuation; };
    const auto take = [&](const KeptWindow& k)
    {
        // What Build leaves, the points shared: the ten idle pitch shifters of a set-up cleared and copied
        // 16 kB each.
        points_.Free();
        shared_ = k.points;
        view_ = shared_->Items();
        type_ = type;
        count_ = n;
        complement_ = complement;
        builtAttenuation_ = kaiserAttenuation;
        sum_ = k.sum;
        sumOfSquares_ = k.sumOfSquares;
    };
    if (kept.FindAndUse(matches, take))
        return;
    // An unknown type throws here, before anything is kept.
    Build(n, type, complement);
    kept.Keep(matches,
              [&]
              {
                  // The list gets its own copy because a later Build overwrites points_ in place.
                  auto points = std::make_shared<ZFloatArray>();
                  points->SetCount(n);
                  std::copy(points_.Items(), points_.Items() + n, points->Items());
                  return KeptWindow{n, type, complement, kaiserAttenuation, std::move(points), sum_, sumOfSquares_};
              });
}

void ZWindowTable::Build(int32_t n, int32_t type, bool complement)
{
    if (n >= 1 && (type < 0 || type > 8))
        throw ZException(ZString("Unknown signal window type."), kErrorInvalidArgument);
    if (n < 0)
        n = 0;
    sum_ = 0.0f;
    sumOfSquares_ = 0.0f;
    type_ = type;
    count_ = n;
    complement_ = complement;
    builtAttenuation_ = kaiserAttenuation;
    // Lets go of a kept window so that PointCount counts the own array again; the shared points
    // themselves are not written.
    shared_.reset();
    if (n == 0)
    {
        points_.Free();
        view_ = points_.Items();
        return;
    }
    // Reallocates when n outgrows the capacity or falls below the current count: 1000 points
    // reserve 1024, a following 1010 still fits, and 500 then goes down to 512.
    if (n > points_.GetCapacity() || n < points_.GetCount())
        points_.SetCapacity(n <= 2 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    points_.SetCount(n);
    float* w = points_.Items();
    view_ = w;

    constexpr double pi = std::numbers::pi;
    const double last = double(n - 1);
    switch (type)
    {
    case 2:
        // The primitive multiplies its window into the buffer, so a buffer of ones becomes the
        // window itself.
        platform::signal::Set(w, n, 1.0f);
        platform::signal::ApplyHannWindow(w, n);
        break;
    case 3:
        platform::signal::Set(w, n, 1.0f);
        platform::signal::ApplyBlackmanWindow(w, n);
        break;
    case 6:
        platform::signal::Set(w, n, 1.0f);
        platform::signal::ApplyBartlettWindow(w, n);
        break;
    case 8:
    {
        const double beta = KaiserBeta(kaiserAttenuation);
        const double scale = 1.0 / BesselI0(beta);
        // Centred on n / 2, not (n - 1) / 2: with n = 8, r runs from -1 to 0.75 and the peak of 1
        // falls on i = 4.
        const double half = double(n) / 2.0;
        for (int32_t i = 0; i < n; ++i)
        {
            const double r = 2.0 * (double(i) - half) / double(n);
            const double s = 1.0 - r * r;
            w[i] = float(BesselI0(beta * std::sqrt(s > 0.0 ? s : 0.0)) * scale);
        }
        break;
    }
    default:
        for (int32_t i = 0; i < n; ++i)
        {
            // A single point of the types that divide by n - 1 is 1.
            const double t = n > 1 ? double(i) / last : 0.5;
            double v = 1.0;
            switch (type)
            {
            case 1:
                v = n > 1 ? 0.53836 - 0.46164 * std::cos(2.0 * pi * t) : 1.0;
                break;
            case 4:
                v = n > 1 ? std::sin(pi * t) : 1.0;
                break;
            case 5:
            {
                const double x = 2.0 * t - 1.0;
                // The centre, x = 0, would divide 0 by 0; the two ends are sin(1), about 0.84.
                v = std::fabs(x) < 1e-10 ? 1.0 : std::sin(x) / x;
                break;
            }
            case 7:
            {
                // g spans -2.5 to 2.5, which puts the end points at exp(-3.125), about 0.044.
                const double g = n > 1 ? 5.0 * (double(i) - last / 2.0) / last : 0.0;
                v = std::exp(-0.5 * g * g);
                break;
            }
            default:
                break;
            }
            w[i] = float(v);
        }
        break;
    }
    if (complement)
    {
        // Reads only values this loop does not write. For n = 8, w[0] = 1 - w[4]; for n = 5, w[0]
        // pairs with w[2] and w[1] with w[3], and w[4] stays as built.
        const int32_t half = n / 2;
        for (int32_t i = 0; i < half; ++i)
            w[i] = 1.0f - w[i + half];
    }
    // Taken last, so that both sums describe the complemented points.
    sum_ = platform::signal::SumAccurate(w, n);
    sumOfSquares_ = platform::signal::Dot(w, w, n);
}
