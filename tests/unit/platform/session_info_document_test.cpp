/*
 * Checks how session info text is split into top-level sections that are parsed on request, each
 * keeping its own result or failure. section() gives shared JSON, null for a section the text
 * lacks, and throws when the section cannot be read. Most cases use small texts written to hit one
 * rule of the splitting; find_session_info_section() is also tested directly, as it returns the
 * raw lines.
 */
#include "platform/session_info_document.h"

#include <gtest/gtest.h>

#include "alias_bomb.h"
#include "fixture_files.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

// One good section, one that fails to parse and one more good one after it, so a failure that
// spreads in either direction shows.
const char kTwoSections[] =
    "---\n"
    "WeekendInfo:\n"
    " TrackName: monza full\n"
    " TrackConfigName: \n"
    "DriverInfo:\n"
    " Drivers:\n"
    " - CarIdx: 0\n"
    "   UserName: ,Antti\n"  // a value that begins with a comma does not parse
    "SessionInfo:\n"
    "- SessionNum: 0\n"  // a list at the key's own indentation
    "...\n";

TEST(SessionInfoDocument, SectionsOfTheRecordedSession) {
  SessionInfoDocument document(fixture_text("simulator/session-info.yaml"));

  const auto weekend = document.section("WeekendInfo");
  EXPECT_EQ((*weekend)["TrackDisplayName"], Json("Autodromo Nazionale Monza"));
  EXPECT_EQ((*document.section("DriverInfo"))["Drivers"][0]["CarScreenName"], Json("Ford GT GT3"));
  EXPECT_EQ(*document.section("NoSuchSection"), Json(nullptr));
  // Compares the shared pointers, not the JSON: a second parse would give equal content at another
  // address and fail here.
  EXPECT_EQ(document.section("WeekendInfo"), weekend) << "parsed once, then shared";
}

TEST(SessionInfoDocument, NoSessionInfoGivesNullSections) {
  SessionInfoDocument document("");
  EXPECT_EQ(*document.section("WeekendInfo"), Json(nullptr));
}

TEST(SessionInfoDocument, BrokenSectionFailsAlone) {
  SessionInfoDocument document(kTwoSections);

  EXPECT_EQ((*document.section("WeekendInfo"))["TrackName"], Json("monza full"));
  // A key with nothing after its colon is null in YAML, not an empty string.
  EXPECT_EQ((*document.section("WeekendInfo"))["TrackConfigName"], Json(nullptr));
  EXPECT_THROW(document.section("DriverInfo"), std::runtime_error);
  // Asking again must throw again, rather than give null or a half-read section.
  EXPECT_THROW(document.section("DriverInfo"), std::runtime_error) << "the failure is kept";
  EXPECT_EQ((*document.section("SessionInfo"))[0]["SessionNum"], Json(0));
}

// A section whose aliases would expand it past 16 times its text fails as a
// section that does not parse, and alone.
TEST(SessionInfoDocument, ASectionThatExpandsTooFarFailsAlone) {
  SessionInfoDocument document(alias_bomb_session_info());
  try {
    document.section("WeekendInfo");
    ADD_FAILURE() << "the bomb was expanded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "session info expands too far");
  }
  // The section beside the bomb still reads, so the expansion limit costs only the section that
  // breaks it.
  EXPECT_EQ((*document.section("DriverInfo"))["DriverCarIdx"], Json(0));
}

TEST(SessionInfoDocument, ValidYamlOfAnotherLayoutIsReadWhole) {
  // In flow style no section starts on a line of its own, so cutting the text by lines would find
  // nothing.
  SessionInfoDocument flow("{WeekendInfo: {TrackName: x}}");
  EXPECT_EQ((*flow.section("WeekendInfo"))["TrackName"], Json("x"));
  EXPECT_EQ(*flow.section("DriverInfo"), Json(nullptr));

  // The anchor &w stands in one section and its alias *w in another, so DriverInfo cannot be
  // parsed from its own lines alone.
  SessionInfoDocument alias("WeekendInfo: &w\n TrackName: x\nDriverInfo: *w\n");
  EXPECT_EQ((*alias.section("DriverInfo"))["TrackName"], Json("x"));
}

TEST(SessionInfoDocument, TextThatIsNotAMapOfSectionsFails) {
  SessionInfoDocument list("- a\n- b\n");
  // A valid YAML list has no section names, so this throws instead of giving null as a missing
  // section does.
  EXPECT_THROW(list.section("WeekendInfo"), std::runtime_error);

  SessionInfoDocument garbage("WeekendInfo: [\n");
  EXPECT_THROW(garbage.section("WeekendInfo"), std::runtime_error);
  // DriverInfo is not in this text at all, yet it throws too: with the whole text unparsable,
  // nothing can say that a section is merely missing.
  EXPECT_THROW(garbage.section("DriverInfo"), std::runtime_error);
}

TEST(SessionInfoDocument, UnreadableDocumentFailsEverySection) {
  auto document = SessionInfoDocument::unreadable("session info lies outside");
  try {
    document->section("WeekendInfo");
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    // The reason given to unreadable() comes back unchanged as the error's message.
    EXPECT_STREQ(error.what(), "session info lies outside");
  }
}

TEST(SessionInfoDocument, FindsTheLinesOfASection) {
  EXPECT_EQ(find_session_info_section(kTwoSections, "WeekendInfo"),
            "WeekendInfo:\n TrackName: monza full\n TrackConfigName: \n");
  // The dash at column zero still belongs to the section, while the "..." that ends the document
  // does not.
  EXPECT_EQ(find_session_info_section(kTwoSections, "SessionInfo"),
            "SessionInfo:\n- SessionNum: 0\n");
  // A name must match up to its colon; a prefix of WeekendInfo finds nothing.
  EXPECT_EQ(find_session_info_section(kTwoSections, "Weekend"), "");
  // The last section may end without a newline.
  EXPECT_EQ(find_session_info_section("A:\n x: 1", "A"), "A:\n x: 1");
}

}  // namespace
