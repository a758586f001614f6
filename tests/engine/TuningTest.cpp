#include "EngineTestSupport.h"
#include "KeyTuning.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engineTest;

namespace
{
    constexpr double middleC = 261.6255653005986;

    // The example of the scale format's documentation: quarter-comma meantone, with a ratio
    // among the cents, blanks before the values and comments between them.
    constexpr const char* meantone = "! meanquar.scl\n"
                                     "!\n"
                                     "1/4-comma meantone scale. Pietro Aaron's temperament (1523)\n"
                                     " 12\n"
                                     "!\n"
                                     " 76.04900\n 193.15686\n 310.26471\n 5/4\n 503.42157\n 579.47057\n"
                                     " 696.57843\n 25/16\n 889.73529\n 1006.84314\n 1082.89214\n 2/1\n";

    std::string equalScale (int steps, double periodCents = 1200.0)
    {
        std::string text = "! " + std::to_string (steps) + " equal\n" + std::to_string (steps) + "-tone equal\n" + std::to_string (steps) + "\n";
        for (int i = 1; i <= steps; ++i)
            text += std::to_string (periodCents * i / steps) + "\n";
        return text;
    }

    constexpr const char* justFiveLimit = "5-limit just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";

    // Twelve keys to the octave, only the white keys mapped, A4 (key 69) at 432 Hz, and only
    // keys 21 to 108 (a piano's) tuned.
    constexpr const char* whiteKeys432 = "! white keys, A = 432\n12\n21\n108\n60\n69\n432.0\n12\n"
                                         "0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

    vemra::KeyTuning tuning (const std::string& scl, const char* kbm = nullptr)
    {
        const auto scale = vemra::parseScale (scl, "test.scl");
        EXPECT_TRUE (scale.ok()) << scale.error;
        const auto mapping = kbm != nullptr ? vemra::parseKeyboardMapping (kbm, "test.kbm") : vemra::Parsed<vemra::KeyboardMapping> {};
        EXPECT_TRUE (mapping.ok()) << mapping.error;
        const auto keys = vemra::tuneKeys (scale.value, kbm != nullptr ? mapping.value : vemra::defaultKeyboardMapping(), "test.kbm");
        EXPECT_TRUE (keys.ok()) << keys.error;
        return keys.value;
    }

    struct KeyHz
    {
        int key;
        double hz;   // 0: the key is silent
    };

    struct TuningCase
    {
        const char* name;
        std::string scl;
        const char* kbm;
        std::vector<KeyHz> keys;
    };

    std::vector<TuningCase> tuningCases()
    {
        const double fifth = 1.5, third = 1.25;
        const double step19 = std::exp2 (1.0 / 19.0);
        const double a432 = 432.0;
        return {
            { "12-tone equal", equalScale (12), nullptr, { { 60, middleC }, { 69, 440.0 }, { 0, 8.175798915643707 }, { 127, 12543.853951415975 } } },
            { "5-limit just", justFiveLimit, nullptr,
              { { 60, middleC }, { 64, middleC * third }, { 67, middleC * fifth }, { 69, middleC * 5.0 / 3.0 }, { 72, 2.0 * middleC }, { 59, middleC * 15.0 / 16.0 } } },
            { "19-tone equal", equalScale (19), nullptr,
              { { 60, middleC }, { 61, middleC * step19 }, { 79, 2.0 * middleC }, { 41, middleC / 2.0 }, { 71, middleC * std::pow (step19, 11.0) } } },
            { "period of a fifth (5/4, 3/2)", "non-octave\n2\n5/4\n3/2\n", nullptr,
              { { 60, middleC }, { 61, middleC * third }, { 62, middleC * fifth }, { 63, middleC * fifth * third }, { 59, middleC * third / fifth } } },
            { "meantone (documented example)", meantone, nullptr, { { 60, middleC }, { 64, middleC * third }, { 68, middleC * 25.0 / 16.0 } } },
            { "white keys at A4 = 432 Hz", equalScale (12), whiteKeys432,
              { { 69, a432 }, { 60, a432 * std::exp2 (-9.0 / 12.0) }, { 72, a432 * std::exp2 (3.0 / 12.0) }, { 57, a432 / 2.0 },
                { 61, 0.0 }, { 70, 0.0 }, { 21, a432 / 16.0 }, { 20, 0.0 }, { 108, a432 * std::exp2 (39.0 / 12.0) }, { 109, 0.0 } } },
            { "a 7-degree map repeating at degree 12", equalScale (12), "7\n0\n127\n60\n60\n261.6255653005986\n12\n0\n2\n4\n5\n7\n9\n11\n",
              { { 60, middleC }, { 61, middleC * std::exp2 (2.0 / 12.0) }, { 67, 2.0 * middleC }, { 59, middleC * std::exp2 (-1.0 / 12.0) } } },
        };
    }

    // A held note of a plain triangle, read from the rendered output.
    double renderedHz (const vemra::KeyTuning* keys, int key)
    {
        auto engine = preparedEngine (testTone (param::triangle, 0.5f));
        engine->setTuning (keys);
        engine->noteOn (key, 1.0f, 0);
        const auto out = render (*engine, 24000);
        bool silent = true;
        for (const float s : out.left)
            silent &= s == 0.0f;
        return silent ? 0.0 : testSupport::zeroCrossingHz (out.left, 48000.0, 4800, out.left.size());
    }
} // namespace

TEST (Tuning, EveryKeyGetsItsFrequencyInTheTableAndInTheSound)
{
    for (const auto& c : tuningCases())
    {
        SCOPED_TRACE (c.name);
        const auto keys = tuning (c.scl, c.kbm);
        for (const auto [key, hz] : c.keys)
        {
            SCOPED_TRACE ("key " + std::to_string (key));
            EXPECT_EQ (keys.mapped[(std::size_t) key], hz > 0.0);
            if (hz > 0.0)
                EXPECT_NEAR (keys.hz (key), hz, hz * 1e-9);
            // Above 5 kHz the zero crossings of half a second are too few for 0.01 %.
            if (hz < 5000.0)
                EXPECT_NEAR (renderedHz (&keys, key), hz, 1e-4 * hz + 0.01);
        }
    }
}

TEST (Tuning, WithoutATuningOrAfterGoingBackTheOutputIsBitIdentical)
{
    Params p = vemra::defaultParams();
    auto plain = preparedEngine (p);
    auto retuned = preparedEngine (p);
    const auto just = tuning (justFiveLimit);
    retuned->setTuning (&just);
    retuned->setTuning (nullptr);
    for (auto* engine : { plain.get(), retuned.get() })
        for (int key : { 48, 55, 60, 64, 67 })
            engine->noteOn (key, 0.8f, 0);
    const auto a = render (*plain, 9600);
    const auto b = render (*retuned, 9600);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (Tuning, SoundingNotesKeepTheirPitchWhenTheTuningChanges)
{
    const auto nineteen = tuning (equalScale (19));
    auto engine = preparedEngine (testTone (param::triangle, 0.5f));
    engine->noteOn (79, 1.0f, 0);
    engine->setTuning (&nineteen);
    const auto out = render (*engine, 24000);
    EXPECT_NEAR (testSupport::zeroCrossingHz (out.left, 48000.0, 4800, out.left.size()), 440.0 * std::exp2 (10.0 / 12.0), 0.05);
}

TEST (Scala, ReadsTheDocumentedForms)
{
    const auto scale = vemra::parseScale (meantone, "meanquar.scl");
    ASSERT_TRUE (scale.ok()) << scale.error;
    EXPECT_EQ (scale.value.description, "1/4-comma meantone scale. Pietro Aaron's temperament (1523)");
    ASSERT_EQ (scale.value.cents.size(), 12u);
    EXPECT_DOUBLE_EQ (scale.value.cents[0], 76.049);
    EXPECT_NEAR (scale.value.cents[3], 386.3137138648348, 1e-9);
    EXPECT_DOUBLE_EQ (scale.value.cents[11], 1200.0);

    // From the format's documentation: the forms a pitch may take, text after the value,
    // negative cents, a ratio below 1, an empty description and CRLF line ends.
    const auto forms = vemra::parseScale ("!\r\n\r\n 9\r\n81/64\r\n408.0\r\n5\r\n-5.0\r\n10/20\r\n100.0 cents\r\n100.0 C#\r\n5/4   E\\\r\n2/1", "forms.scl");
    ASSERT_TRUE (forms.ok()) << forms.error;
    EXPECT_EQ (forms.value.description, "");
    const double expected[] = { 1200.0 * std::log2 (81.0 / 64.0), 408.0, 1200.0 * std::log2 (5.0), -5.0, -1200.0, 100.0, 100.0,
                                1200.0 * std::log2 (1.25), 1200.0 };
    ASSERT_EQ (forms.value.cents.size(), std::size (expected));
    for (std::size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (forms.value.cents[i], expected[i], 1e-9) << "pitch " << i + 1;
}

TEST (Scala, ABadFileIsRefusedWithItsNameAndLine)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool mapping;            // a .kbm for the 12-tone equal scale
        const char* message;     // what the error must contain
    };
    const std::string huge (vemra::maxTuningFileBytes + 1, '1');
    const Case cases[] = {
        { "empty", "", false, "bad.scl, line 1: the file ends before the number of pitches" },
        { "no count", "description\n", false, "bad.scl, line 1: the file ends before the number of pitches" },
        { "count not a number", "d\ntwelve\n", false, "bad.scl, line 2: \"twelve\" is not a number of pitches" },
        { "count zero", "d\n0\n", false, "bad.scl, line 2:" },
        { "fewer pitches than counted", "d\n3\n100.\n! comment\n200.\n", false, "bad.scl, line 5: the scale announces 3 pitches but has 2" },
        { "more pitches than counted", "d\n1\n100.\n\n200.\n", false, "bad.scl, line 5: the scale announces 1 pitches but has more" },
        { "zero ratio", "d\n2\n0/1\n2/1\n", false, "bad.scl, line 3: the ratio 0/1 is not a positive number" },
        { "zero denominator", "d\n2\n3/0\n2/1\n", false, "bad.scl, line 3: the ratio 3/0 is not a positive number" },
        { "negative ratio", "d\n2\n-3/2\n2/1\n", false, "bad.scl, line 3: the ratio -3/2 is negative" },
        { "non-numeric pitch", "d\n2\nfifth\n2/1\n", false, "bad.scl, line 3: \"fifth\" is not a pitch" },
        { "two periods", "d\n1\n1.2.3\n", false, "bad.scl, line 3: \"1.2.3\" is not a pitch in cents" },
        { "empty pitch line", "d\n2\n\n2/1\n", false, "bad.scl, line 3: \"\" is not a pitch" },
        { "not text", std::string ("d\n1\n2/1\n\x01\x02\x00", 9), false, "bad.scl, line 4: this is not a text file" },
        { "huge", huge, false, "bad.scl: the file is larger than 256 KiB" },
        { "mapping ends early", "12\n0\n127\n60\n69\n", true, "bad.kbm, line 5: the file ends before the reference frequency" },
        { "mapping key out of range", "12\n0\n128\n60\n69\n440\n12\n", true, "bad.kbm, line 3: the last key must be a whole number from 0 to 127" },
        { "mapping keys the wrong way", "0\n100\n20\n60\n69\n440\n12\n", true, "bad.kbm, line 3: the last key is below the first key" },
        { "zero frequency", "0\n0\n127\n60\n69\n0\n12\n", true, "bad.kbm, line 6: the reference frequency must be a positive number" },
        { "frequency not a number", "0\n0\n127\n60\n69\nA\n12\n", true, "bad.kbm, line 6:" },
        { "more entries than the map", "1\n0\n127\n60\n60\n440\n12\n0\n1\n", true, "bad.kbm, line 9: the map has 1 keys but more entries" },
        { "entry not a degree", "2\n0\n127\n60\n60\n440\n12\n0\ny\n", true, "bad.kbm, line 9: \"y\" is not a scale degree or x" },
        { "degree past the scale", "2\n0\n127\n60\n60\n440\n12\n0\n! gap\n13\n", true, "bad.kbm, line 10: degree 13 is past the scale's 12 degrees" },
        { "octave past the scale", "2\n0\n127\n60\n60\n440\n24\n0\n1\n", true, "bad.kbm, line 7: the octave degree 24 is past the scale's 12 degrees" },
        { "reference unmapped", "2\n0\n127\n60\n61\n440\n12\n0\nx\n", true, "bad.kbm, line 5: the reference key 61 is unmapped" },
        { "pitches too far apart", "d\n2\n" + std::string (308, '9') + ".0\n-" + std::string (308, '9') + ".0\n", false, "key 0 gets no finite pitch" },
        { "mapping not text", std::string ("0\n0\n127\n60\n69\n440\x00\n12\n", 20), true, "bad.kbm, line 6: this is not a text file" },
    };

    const auto twelve = vemra::parseScale (equalScale (12), "12.scl").value;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string error;
        if (c.mapping)
        {
            const auto map = vemra::parseKeyboardMapping (c.text, "bad.kbm");
            error = map.ok() ? vemra::tuneKeys (twelve, map.value, "bad.kbm").error : map.error;
        }
        else if (const auto scale = vemra::parseScale (c.text, "bad.scl"); ! scale.ok())
            error = scale.error;
        else
            error = vemra::tuneKeys (scale.value, vemra::defaultKeyboardMapping(), "").error;
        EXPECT_NE (error.find (c.message), std::string::npos) << error;
    }
}

TEST (Scala, FileTextIsKeptAsUtf8AndLatin1IsConverted)
{
    EXPECT_EQ (vemra::asUtf8 ("Pythagor\xc3\xa4isch\n"), "Pythagor\xc3\xa4isch\n");
    EXPECT_EQ (vemra::asUtf8 ("Pythagor\xe4isch\n"), "Pythagor\xc3\xa4isch\n");
    EXPECT_EQ (vemra::asUtf8 ("cut \xc3"), "cut \xc3\x83");
    EXPECT_EQ (vemra::asUtf8 ("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");   // a surrogate is not UTF-8
    EXPECT_EQ (vemra::asUtf8 ("\xe0\x80\x80"), "\xc3\xa0\xc2\x80\xc2\x80");   // nor an overlong form
    const auto scale = vemra::parseScale (vemra::asUtf8 ("Pythagor\xe4isch\n1\n2/1\n"), "p.scl");
    EXPECT_EQ (scale.value.description, "Pythagor\xc3\xa4isch");
}

// Some editors start a UTF-8 file with a byte-order mark. It is no part of the first line: a
// leading comment stays a comment, and a mapping's first number is still a number.
TEST (Scala, AByteOrderMarkIsPassedOver)
{
    const std::string mark = "\xEF\xBB\xBF";
    const auto scale = vemra::parseScale (mark + "! fifths.scl\nFifths\n1\n3/2\n", "fifths.scl");
    ASSERT_TRUE (scale.ok()) << scale.error;
    EXPECT_EQ (scale.value.description, "Fifths");

    const auto described = vemra::parseScale (mark + "Fifths\n1\n3/2\n", "fifths.scl");
    EXPECT_EQ (described.value.description, "Fifths");

    const auto map = vemra::parseKeyboardMapping (mark + "1\n0\n127\n60\n60\n440\n1\n0\n", "one.kbm");
    ASSERT_TRUE (map.ok()) << map.error;
    EXPECT_EQ (map.value.size, 1);
    EXPECT_EQ (map.value.degrees, std::vector<int> { 0 });
}
