/*
 * Builds nodes of many kinds from random parameter lists, runs two sine channels through them in
 * place and requires finite output samples. RandomText supplies the list, which the test wraps in
 * a node name and hands to the parser, so one pass covers parsing, configuration and processing
 * together.
 */
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// A parameter text of up to eight fields: numbers of every size and sign, empty fields, words and junk.
std::string RandomText(std::mt19937& random)
{
    // Two entries lie beyond their types: 1e999 overflows a double, and the row of nines exceeds
    // the largest signed 64-bit integer.
    static const char* const kWords[] = {"",     "c",   "0",     "-",      "x",
                                         "nan",  "inf", "1e999", "-1e999", "lowpass",
                                         "0x10", ",5",  "1,5e3", "--3",    "9999999999999999999"};
    // Integer bounds are inclusive, so the word index must stop at the array size minus one.
    std::uniform_int_distribution<int> fields(0, 8), kind(0, 3), word(0, int(std::size(kWords)) - 1);
    std::uniform_real_distribution<double> exponent(-6.0, 6.0), sign(-1.0, 1.0);
    std::string text;
    const int count = fields(random);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += ';';
        // One field in four is a word on average. The rest reach up to a million in size, and
        // std::to_string keeps six decimals, so tiny values can print as 0.000000.
        if (kind(random) == 0)
            text += kWords[word(random)];
        else
            text += std::to_string(sign(random) * std::pow(10.0, exponent(random)));
    }
    return text;
}
}

TEST(ZAlgorithmNodeTextFuzzTest, AnyParameterTextGivesAFiniteNode)
{
    // convonoise is left out: its impulse length is the text's, up to a minute per build.
    const char* const kNodes[] = {"filter",   "filterl",    "filterh",   "filtera",    "filteramod", "swap",
                                  "mono",     "saturation", "tremolo",   "autopan",    "freqshift",  "noise",
                                  "spectral", "transient",  "crossover", "crossoverlp"};
    ZAlgorithmSettings settings = algotest::Settings(44100.0, 0.5, 2);
    settings.nodeFilterFlags[0] = settings.nodeFilterFlags[1] = true;
    settings.nodeFilterValues[0] = 200.0;
    settings.nodeFilterValues[1] = 8000.0;
    settings.nodeFilterValues[2] = settings.nodeFilterValues[3] = 0.5;
    settings.nodeFilterValues[4] = settings.nodeFilterValues[5] = -6.0;
    // The fixed seed makes a failing text come back on the next run.
    std::mt19937 random(20260);
    for (const char* name : kNodes)
        for (int round = 0; round < 25; ++round)
        {
            std::string text = std::string(name) + "(" + RandomText(random) + ")";
            // rfind from position 0 is a prefix test, so both crossover names get three children.
            if (std::string(name).rfind("crossover", 0) == 0)
                text += "[l(0);l(-3);l(2)]";
            // Puts the generated text into the failure message, where it can be copied into a test
            // of its own.
            SCOPED_TRACE(text);
            algotest::Tree tree = algotest::Build(text.c_str(), settings, 2);
            std::vector<float> l = nodetest::Sine(440.0, 3000), r = nodetest::Sine(4000.0, 3000, 44100.0, 0.5);
            float* io[2] = {l.data(), r.data()};
            tree.root->Process(io, io, 3000, 2);
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(l[i])) << i;
                ASSERT_TRUE(std::isfinite(r[i])) << i;
            }
        }
}
