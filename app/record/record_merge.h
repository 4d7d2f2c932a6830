#pragma once
// The three-way merge of progress records, for two devices that changed
// one account's record apart from each other.
//
// `base` is the record both started from (the last one the service
// acknowledged or sent), `local` the one this device holds, `remote` the one
// the service holds now. The merge goes field by field, a field being:
//   - each colour digit of each puzzle (Puzzle0.green ... Puzzle10.black),
//   - each puzzle's lead (puzzle0lead ... puzzle10lead),
//   - each mission's ticked pair as a whole (Action1 ... Action4),
//   - scenarioID, missionFinished and userID.
// A field changed on one side only takes that side's value; a field both
// sides left alone keeps it. A field both changed takes the local value:
// this device's player has just made it. Those that ended with different
// values are listed, so the caller can log them.
//
// A blank digit is blank whether it reads " " (never entered) or "" (a
// saved page's cleared blank). Any other absent field is a value of its
// own ("absent" differs from " "), so a
// lead cleared on one side stays cleared, and a reset on one side (every
// field back to the fresh record) wins over the fields the other side left
// alone but not over those it changed. Plain function, no I/O.

#include <string>
#include <vector>

#include "record/kc_item.h"

namespace kerrow {

struct MergedRecord {
  KCItem record;
  // Fields both sides changed to different values ("Puzzle2.red", "puzzle4lead").
  std::vector<std::string> conflicts;
};

MergedRecord MergeKCItem(const KCItem& base, const KCItem& local, const KCItem& remote);

}  // namespace kerrow
