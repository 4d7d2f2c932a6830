/*
 * Checks the merge by starting from one common record and describing what each device did to it as
 * small edits. An Edit is a function that changes a record in place; the helpers make edits for
 * one digit, lead, mission or reset, and Both chains two of them. The table test applies the edits
 * to separate copies of Base, merges them and compares both record and conflict list with the
 * expected ones. The second test sets up by hand what the edits cannot express, puzzles and a base
 * that are absent.
 */
#include "record/record_merge.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kerrow {
namespace {

using Edit = std::function<void(KCItem&)>;

Map S(std::string text) { return Map{std::move(text)}; }

// A record two phones share: mission 2 current, mission 1 finished, puzzle 2
// and puzzle 3 entered.
KCItem Base() {
  // Starting from the fresh record makes every puzzle and its M present, which the assignments
  // below and the Digit edit rely on when they dereference them.
  KCItem item = FreshKCItem();
  item.userID = "acc";
  item.scenarioID = S("2");
  item.missionFinished = S("1");
  item.Puzzle2->M->green = S("1");
  item.Puzzle3->M->red = S("4");
  item.puzzle3lead = S("the butler");
  item.Action1 = ActionMap{SetText("B", "")};
  return item;
}

// The values are captured by copy, so the edit can run long after this call returns. It needs a
// record that holds the puzzle.
Edit Digit(int puzzle, std::optional<Map> PuzzleMap2::*colour, std::string value) {
  return [=](KCItem& r) { (*(*r.Puzzle(puzzle))->M).*colour = S(value); };
}
// Takes an optional so that a case can remove the lead altogether, which the merge keeps apart
// from a lead cleared to " ".
Edit Lead(int puzzle, std::optional<Map> value) {
  return [=](KCItem& r) { *r.Lead(puzzle) = value; };
}
Edit Ticks(int mission, std::string a, std::string b) {
  return [=](KCItem& r) { *r.Action(mission) = ActionMap{SetText(a, b)}; };
}
Edit Finished(std::string mission) {
  return [=](KCItem& r) { r.missionFinished = S(mission); };
}
// Puts the account back after the fresh record has replaced everything; otherwise userID would
// turn to " " and count as a changed field.
Edit Reset() {
  return [](KCItem& r) {
    r = FreshKCItem();
    r.userID = "acc";
  };
}
// The second edit sees the result of the first. Reset has to come first in a pair, because it
// replaces the whole record and would wipe out an earlier edit.
Edit Both(Edit a, Edit b) {
  return [=](KCItem& r) {
    a(r);
    b(r);
  };
}
Edit Nothing() {
  return [](KCItem&) {};
}

TEST(RecordMergeTest, EachFieldTakesTheSideThatChangedItAndLocalWhenBoth) {
  struct Case {
    const char* what;
    Edit local;
    Edit remote;
    Edit expected;  // applied to the base
    std::vector<std::string> conflicts;
  };
  // Two rows traced: puzzle 2 yellow is " " in the base, "3" locally and "" remotely; the remote
  // blank counts as unchanged, so "3" wins without a conflict. In the last row puzzle 3 red is "4"
  // in the base, " " after the local reset and "9" remotely; both sides changed it, so the blank
  // stays and Puzzle3.red is listed.
  const std::vector<Case> cases = {
      {"nothing changed", Nothing(), Nothing(), Nothing(), {}},
      {"different puzzles on the two sides", Digit(2, &PuzzleMap2::yellow, "3"), Digit(5, &PuzzleMap2::black, "9"),
       Both(Digit(2, &PuzzleMap2::yellow, "3"), Digit(5, &PuzzleMap2::black, "9")), {}},
      {"different digits of one puzzle", Digit(2, &PuzzleMap2::blue, "2"), Digit(2, &PuzzleMap2::red, "7"),
       Both(Digit(2, &PuzzleMap2::blue, "2"), Digit(2, &PuzzleMap2::red, "7")), {}},
      {"the same digit on both sides", Digit(2, &PuzzleMap2::green, "5"), Digit(2, &PuzzleMap2::green, "6"),
       Digit(2, &PuzzleMap2::green, "5"), {"Puzzle2.green"}},
      {"a page saved with its blanks cleared changes no digit", Digit(2, &PuzzleMap2::yellow, "3"),
       Both(Digit(2, &PuzzleMap2::yellow, ""), Digit(2, &PuzzleMap2::red, "8")),
       Both(Digit(2, &PuzzleMap2::yellow, "3"), Digit(2, &PuzzleMap2::red, "8")), {}},
      {"a digit cleared on one side", Nothing(), Digit(2, &PuzzleMap2::green, ""), Digit(2, &PuzzleMap2::green, ""),
       {}},
      {"the same digit to the same value", Digit(2, &PuzzleMap2::green, "5"), Digit(2, &PuzzleMap2::green, "5"),
       Digit(2, &PuzzleMap2::green, "5"), {}},
      {"a lead cleared on the remote side", Nothing(), Lead(3, S(" ")), Lead(3, S(" ")), {}},
      {"a lead cleared locally, a digit remotely", Lead(3, S(" ")), Digit(3, &PuzzleMap2::red, " "),
       Both(Lead(3, S(" ")), Digit(3, &PuzzleMap2::red, " ")), {}},
      {"a lead gone from the remote record", Nothing(), Lead(3, std::nullopt), Lead(3, std::nullopt), {}},
      {"a lead written on both sides", Lead(0, S("a gun")), Lead(0, S("a knife")), Lead(0, S("a gun")),
       {"puzzle0lead"}},
      {"ticks on one side", Ticks(2, "A", "C"), Nothing(), Ticks(2, "A", "C"), {}},
      {"ticks of one mission on both sides", Ticks(1, "B", "D"), Ticks(1, "A", ""), Ticks(1, "B", "D"),
       {"Action1"}},
      {"a mission finished remotely", Digit(4, &PuzzleMap2::black, "8"), Finished("2"),
       Both(Digit(4, &PuzzleMap2::black, "8"), Finished("2")), {}},
      {"a mission finished locally", Finished("2"), Lead(1, S("fog")), Both(Finished("2"), Lead(1, S("fog"))), {}},
      {"a reset on the remote side keeps what this side changed", Digit(6, &PuzzleMap2::yellow, "2"), Reset(),
       Both(Reset(), Digit(6, &PuzzleMap2::yellow, "2")), {}},
      {"a reset on this side wins over the remote changes it also undid",
       Reset(), Digit(3, &PuzzleMap2::red, "9"),
       Both(Reset(), Digit(3, &PuzzleMap2::red, " ")), {"Puzzle3.red"}},
  };
  for (const Case& c : cases) {
    // Each case gets four new copies, so the edits of one case cannot reach the next.
    KCItem base = Base(), local = Base(), remote = Base(), expected = Base();
    c.local(local);
    c.remote(remote);
    c.expected(expected);
    MergedRecord merged = MergeKCItem(base, local, remote);
    // The written texts tell "" from " ", so this also checks which kind of blank the merge
    // stores, though it treats the two as equal when comparing.
    EXPECT_EQ(SerializeKCItem(merged.record), SerializeKCItem(expected)) << c.what;
    EXPECT_EQ(merged.conflicts, c.conflicts) << c.what;
  }
}

TEST(RecordMergeTest, AbsentPuzzlesAndAMissingBaseKeepEveryEntry) {
  // An account that had no record: both sides start from nothing.
  KCItem none;
  // Against an empty base every field present on a side counts as changed there. Fields that are
  // equal on both sides still raise no conflict.
  KCItem local = Base(), remote = Base();
  remote.Puzzle7 = std::nullopt;
  // Remote keeps " " for this digit. Base has none, so both sides changed it to different values,
  // and local's "3" is taken and the field listed.
  local.Puzzle8->M->green = S("3");
  MergedRecord merged = MergeKCItem(none, local, remote);
  EXPECT_EQ(merged.record.Puzzle8->M->green, S("3"));
  EXPECT_EQ(merged.record.Puzzle7, local.Puzzle7) << "only this side holds it";
  EXPECT_EQ(merged.conflicts, std::vector<std::string>{"Puzzle8.green"}) << "without a base, any difference";

  // A puzzle that no side holds stays absent; one added remotely comes in.
  KCItem base = Base();
  base.Puzzle9 = std::nullopt;
  // Copied after Puzzle9 is removed but before Puzzle10 is, which is why Puzzle10 has to be
  // cleared in all three records below.
  local = base;
  remote = base;
  remote.Puzzle9 = PuzzleMap{PuzzleMap2{S("1"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  base.Puzzle10 = std::nullopt;
  local.Puzzle10 = std::nullopt;
  remote.Puzzle10 = std::nullopt;
  merged = MergeKCItem(base, local, remote);
  // Only green is present in the remote puzzle; the other four colours must come out absent, not
  // filled in as blanks.
  EXPECT_EQ(merged.record.Puzzle9, remote.Puzzle9);
  EXPECT_EQ(merged.record.Puzzle10, std::nullopt);
}

}  // namespace
}  // namespace kerrow
