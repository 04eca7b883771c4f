#include "platform/yaml_nesting.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "fixture_files.h"
#include "platform/session_info_document.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

constexpr int kLimit = 64;

// The depth of the tree the YAML parser builds (small trees only).
int tree_depth(const YAML::Node& node) {
  if (!node.IsMap() && !node.IsSequence()) return 0;
  int deepest = 0;
  for (const auto& item : node) {
    if (node.IsMap()) {
      deepest = std::max({deepest, tree_depth(item.first), tree_depth(item.second)});
    } else {
      deepest = std::max(deepest, tree_depth(item));
    }
  }
  return deepest + 1;
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// "a:\n b:\n  b:\n ..." with `depth` maps, each one column further in.
std::string indented_maps(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += std::string(static_cast<std::size_t>(i), ' ') + "b:\n";
  return text + std::string(static_cast<std::size_t>(depth), ' ') + "c: 1\n";
}

// "- b:\n  - b:\n    - b: ..." with `depth` list entries, each holding a map
// whose value is the next list.
std::string indented_entries(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += std::string(2 * static_cast<std::size_t>(i), ' ') + "- b:\n";
  return text;
}

TEST(YamlNesting, TheRecordedSessionInfoIsShallow) {
  const std::string yaml = fixture_text("simulator/session-info.yaml");
  EXPECT_LE(yaml_nesting_bound(yaml, kLimit), 16);
  EXPECT_NO_THROW(check_yaml_nesting(yaml, kLimit));
}

TEST(YamlNesting, TheBoundIsNeverBelowTheParsedDepth) {
  const std::string cases[] = {
      "a:\n b:\n  c: 1\n",
      "- - - - x\n",
      "a:\n- b:\n  - c:\n    - d\n",  // lists at their keys' columns
      "? - - a\n: b\n",
      "[[[a]], {b: [c]}]\n",
      "[a: [b: [c: d]]]\n",  // single pairs are maps of their own
      "{\"a\": [\"]]]\", [[x]]]}\n",
      "a: \"[[[\"\nb: [\"]]]]\", [[[x]]]]\n",
      "a: 'it''s ]]' \nb: [[['q''s ]]']]]\n",
      "a: |\n  ]]]]\n  - - -\nb: [[x]]\n",
      "a: &x [[1]]\nb: !!seq [[2]]\nc: *x\n",
      "a: x # ]]]]\nb: [[[y]]] # [[\n",
      "a: b [c\nd: [[e]]\n",
      "a: [\n [\n  [x],\n ],\n]\n",
      "a:\n  - [b, [c]]\n  - - - d\n",
      "--- \n- - x\n...\n",
      "a: {\"k\":[\"v\", {\"w\": [1]}]}\n",
      indented_maps(20),
      indented_entries(10),
  };
  for (const auto& yaml : cases) {
    SCOPED_TRACE(yaml);
    const int depth = tree_depth(YAML::Load(yaml));
    EXPECT_GE(yaml_nesting_bound(yaml, kLimit), depth);
    EXPECT_NO_THROW(check_yaml_nesting(yaml, kLimit));
  }
}

TEST(YamlNesting, DeepDocumentsAreRefusedBeforeTheParserSeesThem) {
  const std::string cases[] = {
      repeated("- ", 2'000) + "x\n",
      repeated("? ", 2'000) + "x\n",
      repeated("[", 2'000) + repeated("]", 2'000) + "\n",
      repeated("{a: ", 2'000) + "b" + repeated("}", 2'000) + "\n",
      indented_maps(2'000),
      indented_entries(40),
      // Closing brackets hidden in quoted values do not close anything.
      "a: " + repeated("[[[[ \"]]]]\", ", 500) + "\n",
      "a: " + repeated("[[[[ ']]]]', ", 500) + "\n",
      // Block columns count on in a flow that never closes (plain text after all).
      "a: x\n  [y\n" + indented_maps(100),
      // Line ends a YAML parser knows, and a byte order mark it skips.
      "a:\r b:\r\n" + repeated("- ", 100) + "\r",
      "\xEF\xBB\xBF" + repeated("- ", 100),
      "a:\n \xEF\xBB\xBF" + repeated("- ", 100),
  };
  for (const auto& yaml : cases) {
    SCOPED_TRACE(yaml.substr(0, 60));
    EXPECT_GT(yaml_nesting_bound(yaml, kLimit), kLimit);
    EXPECT_THROW(check_yaml_nesting(yaml, kLimit), std::runtime_error);
  }
}

TEST(YamlNesting, WhatCannotBeMeasuredIsRefused) {
  for (const std::string& yaml :
       {std::string("a: \"two\n lines\"\n"), std::string("a: 'two\n lines'\n"),
        std::string("a: [x\"]]]]\", [[[[x]]]]]\n"), std::string("a: 1\n\0- - - x\n", 14)}) {
    SCOPED_TRACE(yaml);
    EXPECT_THROW(yaml_nesting_bound(yaml, kLimit), std::runtime_error);
  }
}

TEST(YamlNesting, ADeepSectionIsAFailedReadNotACrash) {
  for (const std::string& deep :
       {repeated("- ", 20'000) + "x\n", repeated("[", 20'000) + "\n", indented_maps(3'000)}) {
    SessionInfoDocument document("WeekendInfo:\n TrackName: x\nDriverInfo:\n " + deep);
    EXPECT_THROW(document.section("DriverInfo"), std::runtime_error);
    EXPECT_EQ((*document.section("WeekendInfo"))["TrackName"], Json("x"));
  }
}

}  // namespace
