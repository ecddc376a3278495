/*
 * Runs command lines through ReadLaunchOptions and compiler-style dates through BuildIdFromDate,
 * and compares the results with fixed expectations. The option table pairs arguments with the
 * settings they should give; With builds those settings, and one parameterised test compares them
 * field by field. A separate test passes a memory stream to see which options are echoed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LaunchSettings.h"
#include "build_id/build_id.h"

namespace {

struct OptionCase {
  const char* name;
  std::vector<const char*> args;  // after the program path
  bool recognised;
  LaunchSettings expected;
};

// Once one option is recognised, vsync and debug drop to 0 unless given, while the other fields
// keep their start values; `optionDefaults` models that. Listed values are applied last, so they
// override the zeros.
LaunchSettings With(std::initializer_list<std::pair<std::int32_t LaunchSettings::*, std::int32_t>> values,
                    bool optionDefaults = true) {
  LaunchSettings s;
  if (optionDefaults) {
    s.vsync = 0;
    s.debug = 0;
  }
  for (const auto& v : values) s.*v.first = v.second;
  return s;
}

class LaunchOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(LaunchOptions, ReadAsTheTableSays) {
  const OptionCase& c = GetParam();
  // The reader gets a full argv, with the program path in front of the options.
  std::vector<const char*> argv{"/games/qd2"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  LaunchSettings s;  // the start values
  EXPECT_EQ(ReadLaunchOptions(static_cast<int>(argv.size()), argv.data(), &s, nullptr), c.recognised);
  const LaunchSettings& e = c.expected;
  EXPECT_EQ(s.render, e.render);
  EXPECT_EQ(s.window, e.window);
  EXPECT_EQ(s.msaa, e.msaa);
  EXPECT_EQ(s.width, e.width);
  EXPECT_EQ(s.height, e.height);
  EXPECT_EQ(s.vsync, e.vsync);
  EXPECT_EQ(s.filtering, e.filtering);
  EXPECT_EQ(s.hint, e.hint);
  EXPECT_EQ(s.debug, e.debug);
}

const OptionCase kOptionCases[] = {
    {"NoArgumentsKeepStartValues", {}, false, LaunchSettings{}},
    {"OneOptionGivesDefaultsForTheRest", {"width=1280"}, true, With({{&LaunchSettings::width, 1280}})},
    {"PrefixIsCaseInsensitive", {"WINDOW=0"}, true, With({{&LaunchSettings::window, 0}})},
    {"ValueByAtoi", {"width=12ab", "height="}, true,
     With({{&LaunchSettings::width, 12}, {&LaunchSettings::height, 0}})},
    {"LaterDuplicateWins", {"render=0", "render=1"}, true, With({{&LaunchSettings::render, 1}})},
    {"NoEqualsSignIsIgnored", {"vsync"}, false, LaunchSettings{}},
    {"DebugTwoIsKept", {"debug=2", "hint=3", "msaa=4", "filtering=1", "vsync=1"}, true,
     With({{&LaunchSettings::debug, 2},
           {&LaunchSettings::hint, 3},
           {&LaunchSettings::msaa, 4},
           {&LaunchSettings::filtering, 1},
           {&LaunchSettings::vsync, 1}})},
};

INSTANTIATE_TEST_SUITE_P(Table, LaunchOptions, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

TEST(LaunchOptionsEcho, EchoesEachRecognisedOption) {
  char* text = nullptr;
  size_t size = 0;
  FILE* echo = open_memstream(&text, &size);
  const char* argv[] = {"qd2", "Width=800", "nothing", "debug=1"};
  LaunchSettings s;
  ReadLaunchOptions(4, argv, &s, echo);
  // The stream's buffer and size are only sure to be current after a flush or close, so close
  // before reading them; the buffer must then be freed by the caller.
  std::fclose(echo);
  EXPECT_EQ(std::string(text, size), "option width=800\noption debug=1\n");
  std::free(text);
}

TEST(BuildId, FromCompilerDates) {
  struct {
    const char* date;
    long id;
  } cases[] = {{"Mar  4 2016", 20160304}, {"Mar 23 2016", 20160323}, {"Dec 31 1999", 19991231}, {"Xyz 10 2020", 20200010}};
  // The number is year, month and day in decimal: "Mar  4 2016", its day padded with a space,
  // gives 20160304. An unknown month counts as 00, so "Xyz 10 2020" gives 20200010.
  for (const auto& c : cases) EXPECT_EQ(BuildIdFromDate(c.date), c.id) << c.date;
}

}  // namespace
