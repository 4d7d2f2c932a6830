/*
 * Merges two changed copies of a record against their common base, one field at a time.
 * MergeKCItem walks the fields and sends each through Pick, which chooses a side and notes a
 * conflict. Puzzles take a longer way through MergePuzzle, which compares their digits in a form
 * where both kinds of blank are equal and then fetches the chosen side's own spelling for the
 * result. The inputs are only read, and the conflict list is the one thing passed along and
 * appended to.
 */
#include "record/record_merge.h"

#include <array>
#include <utility>

namespace kerrow {

namespace {

// The merge rule for one field; `name` makes the field's name, only for a conflict.
template <class T, class Name>
const T& Pick(const T& base, const T& local, const T& remote, Name&& name, std::vector<std::string>& conflicts) {
  // Also covers a field nobody changed, where remote equals base. With base "1", local "5" and
  // remote "6" the next test notes a conflict and "5" is returned; if remote is "5" as well,
  // nothing is noted.
  if (local == base) return remote;
  if (remote != base && remote != local) conflicts.push_back(name());
  return local;
}

// Builds the name only when called, so fields without a conflict cost no string. The lambda keeps
// just the pointer, so the text must outlive it, as a literal does.
auto Named(const char* text) {
  return [text] { return std::string(text); };
}
auto Named(const char* prefix, int number, const char* suffix) {
  return [=] { return prefix + std::to_string(number) + suffix; };
}

using Colour = std::optional<Map> PuzzleMap2::*;
// The order of this table is also the order in which conflicts within one puzzle are listed.
constexpr std::array<std::pair<Colour, const char*>, 5> kColours{{
    {&PuzzleMap2::green, "green"},
    {&PuzzleMap2::yellow, "yellow"},
    {&PuzzleMap2::red, "red"},
    {&PuzzleMap2::blue, "blue"},
    {&PuzzleMap2::black, "black"},
}};

// A digit as the merge compares it: saving a page writes its blank digits
// as "" where a fresh record holds " ", and neither is an entry.
const std::optional<Map>& Digit(const std::optional<PuzzleMap>& puzzle, Colour colour) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::optional<Map> kAbsent;
  static const std::optional<Map> kBlank = Map{" "};
  // Both arms are const lvalues of one type, so the reference binds to the member itself and not
  // to a temporary copy.
  const std::optional<Map>& digit = puzzle && puzzle->M ? (*puzzle->M).*colour : kAbsent;
  // A digit whose S is absent is not taken as blank; it passes through as it is.
  return digit && digit->S && digit->S->empty() ? kBlank : digit;
}

// The stored form of the merged digit: the side's own, blank as it wrote it.
const std::optional<Map>& Stored(const std::optional<Map>& picked, const std::optional<PuzzleMap>& base,
                                 const std::optional<PuzzleMap>& local, const std::optional<PuzzleMap>& remote,
                                 Colour colour) {
  // Local comes first, so if local holds "" and remote " ", the result keeps "". A side without
  // the puzzle is skipped, as it has no digit to give.
  for (const auto* side : {&local, &remote, &base}) {
    if (*side && (*side)->M && Digit(*side, colour) == picked) return (*(*side)->M).*colour;
  }
  return picked;
}

// Merges colour by colour, so a blue digit entered on one device and a red one on the other both
// survive.
std::optional<PuzzleMap> MergePuzzle(const std::optional<PuzzleMap>& base, const std::optional<PuzzleMap>& local,
                                     const std::optional<PuzzleMap>& remote, int puzzle,
                                     std::vector<std::string>& conflicts) {
  PuzzleMap2 digits;
  bool any = false;
  for (const auto& [colour, colourName] : kColours) {
    const std::optional<Map>& picked =
        Pick(Digit(base, colour), Digit(local, colour), Digit(remote, colour),
             [&] { return "Puzzle" + std::to_string(puzzle) + "." + colourName; }, conflicts);
    digits.*colour = Stored(picked, base, local, remote, colour);
    // Looks at presence, not content: a blank " " counts as a digit here, an absent one does not.
    any = any || (digits.*colour).has_value();
  }
  if (any) return PuzzleMap{digits};
  // No digit on any side: whichever empty shell ({} or {"M": {}}) the rule picks.
  std::vector<std::string> ignored;
  // The conflicts of this choice go into a list that is dropped, so a difference between shells is
  // not reported to the caller.
  return Pick(base, local, remote, Named(""), ignored);
}

}  // namespace

// Conflicts come out in the order of these calls: the three single fields, the missions, then for
// each puzzle its digits followed by its lead.
MergedRecord MergeKCItem(const KCItem& base, const KCItem& local, const KCItem& remote) {
  MergedRecord merged;
  KCItem& out = merged.record;
  auto& conflicts = merged.conflicts;
  out.userID = Pick(base.userID, local.userID, remote.userID, Named("userID"), conflicts);
  out.scenarioID = Pick(base.scenarioID, local.scenarioID, remote.scenarioID, Named("scenarioID"), conflicts);
  out.missionFinished = Pick(base.missionFinished, local.missionFinished, remote.missionFinished,
                             Named("missionFinished"), conflicts);
  // Missions run from 1 to 4 inclusive, while the puzzles below run from 0 to 10. The accessors
  // return null outside these ranges, and the results are dereferenced unchecked.
  for (int mission = 1; mission <= KCItem::ACTION_COUNT; ++mission) {
    *out.Action(mission) = Pick(*base.Action(mission), *local.Action(mission), *remote.Action(mission),
                                Named("Action", mission, ""), conflicts);
  }
  for (int puzzle = 0; puzzle < KCItem::PUZZLE_COUNT; ++puzzle) {
    *out.Puzzle(puzzle) =
        MergePuzzle(*base.Puzzle(puzzle), *local.Puzzle(puzzle), *remote.Puzzle(puzzle), puzzle, conflicts);
    *out.Lead(puzzle) = Pick(*base.Lead(puzzle), *local.Lead(puzzle), *remote.Lead(puzzle),
                             Named("puzzle", puzzle, "lead"), conflicts);
  }
  return merged;
}

}  // namespace kerrow
