/*
 * Checks the text SvgWriter puts in a file. Numbers get one decimal, ties are rounded away from
 * zero, and there is no negative zero. Values out of range or NaN are clamped to fixed sentinels.
 * Integers, tick labels and raw markup are interleaved. Text longer than the writer's block must
 * arrive whole and in order. written() gives each case a fresh file and returns its contents.
 */
#include "svg_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "temp_folder.hpp"

namespace tervalin {
namespace {

using testing::TempFolder;

// The text one writer puts in a file.
std::string written(const std::function<void(SvgWriter&)>& write) {
    // The folder outlives the writer and the file: it is declared first, so it is destroyed last.
    const TempFolder folder;
    std::FILE* const file = std::fopen(folder.file("chart.svg").string().c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "no file to write";
        return {};
    }
    SvgWriter w(file);
    write(w);
    // finish() is called while the file is open, and its result is checked only after fclose, so a
    // failed finish still closes the file and the text read back shows what reached it.
    const bool finished = w.finish();
    std::fclose(file);
    EXPECT_TRUE(finished);
    return folder.read("chart.svg");
}

TEST(SvgWriter, CoordinatesAndTickLabels) {
    // A tick index is scaled by mantissa x 10^exponent. Index -7 with 2 x 10^-1 gives -1.4.
    AxisTicks fifths;  // ticks of 2 x 10^-1
    fifths.mantissa = 2;
    fifths.exponent = -1;
    struct Case {
        const char* what;
        std::function<void(SvgWriter&)> write;
        std::string text;
    } const cases[] = {
        {"one decimal", [](SvgWriter& w) { w.number(12.34); }, "12.3"},
        {"a half tenth", [](SvgWriter& w) { w.number(90.5); }, "90.5"},
        {"half up", [](SvgWriter& w) { w.number(2.25); }, "2.3"},
        {"half away from zero", [](SvgWriter& w) { w.number(-2.25); }, "-2.3"},
        {"no negative zero", [](SvgWriter& w) { w.number(-0.04); }, "0"},
        {"a whole number", [](SvgWriter& w) { w.number(7.0); }, "7"},
        {"too large", [](SvgWriter& w) { w.number(1e9); }, "99999"},
        {"too small", [](SvgWriter& w) { w.number(-1e9); }, "-9999"},
        {"not a number", [](SvgWriter& w) { w.number(std::numeric_limits<double>::quiet_NaN()); },
         "-9999"},
        {"an integer", [](SvgWriter& w) { w.integer(-6); }, "-6"},
        {"a tick label", [&fifths](SvgWriter& w) { w.tick(fifths, -7); }, "-1.4"},
        {"markup around numbers",
         [](SvgWriter& w) {
             w.text("<path d=\"");
             w.character('M');
             w.number(90.5);
             w.character(' ');
             w.integer(72);
             w.text("\"/>");
         },
         "<path d=\"M90.5 72\"/>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.write), c.text) << c.what;
    }
}

// Text past the 16 KiB block arrives whole and in order.
TEST(SvgWriter, TextLongerThanTheBlock) {
    std::string text;
    // Builds about 40,000 bytes, more than two 16 KiB blocks, from numbered lines, so a lost or
    // repeated block changes the text.
    for (int i = 0; text.size() < 40'000; ++i) {
        text += "<text>" + std::to_string(i) + "</text>\n";
    }
    EXPECT_EQ(written([&text](SvgWriter& w) {
                  // Writes in two calls of uneven size, so a block boundary falls inside the
                  // second call and not on a call boundary.
                  w.text(text.substr(0, 10));
                  w.text(text.substr(10));
              }),
              text);
}

}  // namespace
}  // namespace tervalin
