// The console texts are typed out twice: in console_texts.hpp for these
// tests and in windows/console_texts.py for the Windows runs. A text changed
// in one copy only would have one platform's tests hold the program to the
// wrong text, so every text and helper is compared across the two copies.
#include "console_texts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tervalin::testing {
namespace {

// What each Python expression of `expressions` gives, console_texts imported
// as t, in one run of Python; the strings in the expressions are in double
// quotes, the shell command in single ones.
std::vector<std::string> python_texts(const std::vector<std::string>& expressions) {
    std::string list;
    for (const std::string& expression : expressions) {
        list += "str(" + expression + "),";
    }
    const std::string command =
        "PYTHONDONTWRITEBYTECODE=1 python3 -c 'import sys; sys.path.insert(0, \"" +
        std::string(TERVALIN_WINDOWS_TESTS) +
        "\"); import console_texts as t; sys.stdout.write(chr(0).join([" + list + "]))'";
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    std::string text;
    if (pipe != nullptr) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) {
            text.append(block, got);
        }
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t nul = text.find('\0');; nul = text.find('\0', start)) {
        texts.push_back(text.substr(start, nul - start));
        if (nul == std::string::npos) {
            break;
        }
        start = nul + 1;
    }
    return texts;
}

TEST(ConsoleTexts, BothCopiesHoldTheSameTexts) {
    const std::string long_name(261, 'a');
    const struct {
        std::string cpp;
        const char* python;
    } cases[] = {
        {kIntro, "t.INTRO"},
        {kChannelQuestions, "t.CHANNEL_QUESTIONS"},
        {kOutputQuestion, "t.OUTPUT_QUESTION"},
        {kClosing, "t.CLOSING"},
        {std::to_string(kNoConsoleStatus), "t.NO_CONSOLE_STATUS"},
        {std::to_string(kFailureStatus), "t.FAILURE_STATUS"},
        {std::to_string(kLongestName), "t.LONGEST_NAME"},
        {opened("x.txt"), "t.opened(\"x.txt\")"},
        {kAllOpened, "t.ALL_OPENED"},
        {failed("x y.txt"), "t.failed(\"x y.txt\")"},
        {failed_cut("x.txt"), "t.failed_cut(\"x.txt\")"},
        {failed_long(long_name), "t.failed_long(\"a\" * 261)"},
        {output_is_channel("d.txt"), "t.output_is_channel(\"d.txt\")"},
        {not_used(3, "y.txt", kNotAPair), "t.not_used(3, \"y.txt\", t.NOT_A_PAIR)"},
        {summary({"   621.2", "       0", "     100", "    -2.5", " -1e+090", "  1e+090",
                  "   650.1", "  -23.61", "   447.2"}),
         "t.summary(\"   621.2\", \"       0\", \"     100\", \"    -2.5\", \" -1e+090\", \"  "
         "1e+090\", "
         "\"   650.1\", \"  -23.61\", \"   447.2\")"},
        {kNoRowSummary, "t.NO_ROW_SUMMARY"},
    };
    std::vector<std::string> expressions;
    for (const auto& c : cases) {
        expressions.emplace_back(c.python);
    }
    const std::vector<std::string> texts = python_texts(expressions);
    ASSERT_EQ(texts.size(), expressions.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(cases[i].cpp, texts[i]) << cases[i].python;
    }
}

}  // namespace
}  // namespace tervalin::testing
