#include "accounts/progress_record.h"

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

namespace kerrow::accounts {
namespace {

using nlohmann::json;

// The record's members: userID first, then every typed member.
constexpr int kUserId = 0;
constexpr int kScenario = 1;
constexpr int kMissionFinished = 2;
constexpr int kFirstAction = 3;   // Action1..Action4
constexpr int kFirstPuzzle = 7;   // Puzzle0..Puzzle10
constexpr int kFirstLead = 18;    // puzzle0lead..puzzle10lead
constexpr int kMembers = 29;
constexpr int kUnknown = -1;

const std::array<std::string, kMembers>& MemberNames() {
  static const std::array<std::string, kMembers> names = [] {
    std::array<std::string, kMembers> out;
    out[kUserId] = "userID";
    out[kScenario] = "scenarioID";
    out[kMissionFinished] = "missionFinished";
    for (int i = 0; i < 4; ++i) out[kFirstAction + i] = "Action" + std::to_string(i + 1);
    for (int i = 0; i <= 10; ++i) {
      out[kFirstPuzzle + i] = "Puzzle" + std::to_string(i);
      out[kFirstLead + i] = "puzzle" + std::to_string(i) + "lead";
    }
    return out;
  }();
  return names;
}

// 0..10 written as the record writes them ("7", "10"; no leading zero), or -1.
int PuzzleNumber(std::string_view digits) {
  if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9') return digits[0] - '0';
  if (digits == "10") return 10;
  return -1;
}

int MemberOf(std::string_view name) {
  if (name == "userID") return kUserId;
  if (name == "scenarioID") return kScenario;
  if (name == "missionFinished") return kMissionFinished;
  if (name.size() == 7 && name.starts_with("Action") && name[6] >= '1' && name[6] <= '4')
    return kFirstAction + (name[6] - '1');
  if (name.starts_with("Puzzle")) {
    int n = PuzzleNumber(name.substr(6));
    return n < 0 ? kUnknown : kFirstPuzzle + n;
  }
  if (name.starts_with("puzzle") && name.ends_with("lead") && name.size() > 10) {
    int n = PuzzleNumber(name.substr(6, name.size() - 10));
    return n < 0 ? kUnknown : kFirstLead + n;
  }
  return kUnknown;
}

int ColourOf(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kColours = {"green", "yellow", "red", "blue",
                                                               "black"};
  for (std::size_t i = 0; i < kColours.size(); ++i)
    if (name == kColours[i]) return static_cast<int>(i);
  return -1;
}

// What the value in a position has to be.
enum class Role {
  kRecord,     // the whole body
  kUserId,     // a non-empty string
  kText,       // null or {"S": kTextValue}
  kSet,        // null or {"SS": kSetValue}
  kPuzzle,     // null or {"M": kColours}
  kTextValue,  // null or a string
  kSetValue,   // null, a string, or an array of kSetItem
  kSetItem,    // a string
  kColours,    // null or {colour: kText, ...}
  kAny,        // anything: the outcome is already decided
};

// One open object or array and what is known of it so far.
struct Frame {
  Role role;
  bool isObject;
  Role childRole = Role::kAny;
  int child = -1;          // record member or colour of the value being read
  bool anyMember = false;  // typed objects: a member was seen
  bool fits = true;        // no member so far breaks the shape
  bool lastFits = false;   // typed objects: the last type member's value fits
  std::array<bool, 5> colourFits{true, true, true, true, true};
};

// Streams the record through nlohmann's SAX interface. The verdicts are
// those of the object the text parses to: a repeated member counts with
// its last value, members are judged in the order of their names.
class RecordChecker {
 public:
  using string_t = std::string;
  using binary_t = json::binary_t;

  bool null() { return Scalar(ScalarKind::kNull, nullptr); }
  bool boolean(bool) { return Scalar(ScalarKind::kOther, nullptr); }
  bool number_integer(json::number_integer_t) { return Scalar(ScalarKind::kOther, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return Scalar(ScalarKind::kOther, nullptr); }
  bool number_float(json::number_float_t, const string_t&) { return Scalar(ScalarKind::kOther, nullptr); }
  bool string(string_t& s) { return Scalar(ScalarKind::kString, &s); }
  bool binary(binary_t&) { return Scalar(ScalarKind::kOther, nullptr); }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(string_t& name) {
    Frame& f = stack_.back();
    f.anyMember = true;
    switch (f.role) {
      case Role::kRecord:
        f.child = MemberOf(name);
        if (f.child == kUnknown) {
          NoteUnknown(name);
          f.childRole = Role::kAny;
        } else {
          f.childRole = f.child == kUserId ? Role::kUserId
                        : f.child >= kFirstPuzzle && f.child < kFirstLead ? Role::kPuzzle
                        : f.child >= kFirstAction && f.child < kFirstPuzzle ? Role::kSet
                                                                             : Role::kText;
        }
        break;
      case Role::kText:
      case Role::kSet:
      case Role::kPuzzle: {
        const char* type = f.role == Role::kText ? "S" : f.role == Role::kSet ? "SS" : "M";
        if (name == type) {
          f.child = 0;
          f.childRole = f.role == Role::kText  ? Role::kTextValue
                        : f.role == Role::kSet ? Role::kSetValue
                                               : Role::kColours;
        } else {
          f.fits = false;
          f.child = -1;
          f.childRole = Role::kAny;
        }
        break;
      }
      case Role::kColours:
        f.child = ColourOf(name);
        if (f.child < 0) f.fits = false;
        f.childRole = f.child < 0 ? Role::kAny : Role::kText;
        break;
      default:
        f.childRole = Role::kAny;
        break;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  RecordVerdict Verdict(std::string* userId, std::string* error) const {
    if (!topIsObject_) {
      *error = "the body must be a JSON object";
      return RecordVerdict::kNotObject;
    }
    if (!userIdFits_) {
      *error = "userID must be a non-empty string";
      return RecordVerdict::kNotRecord;
    }
    // The first offending member by name, as a walk of the parsed object
    // would meet it.
    const std::string* first = haveUnknown_ ? &firstUnknown_ : nullptr;
    bool firstIsUnknown = haveUnknown_;
    for (int m = kScenario; m < kMembers; ++m) {
      if (memberFits_[m]) continue;
      const std::string& name = MemberNames()[m];
      if (!first || name < *first) {
        first = &name;
        firstIsUnknown = false;
      }
    }
    if (first) {
      *error = firstIsUnknown ? "unknown member " + json(*first).dump()
                              : "member " + json(*first).dump() + " is not in its typed form";
      return RecordVerdict::kNotRecord;
    }
    *userId = userId_;
    return RecordVerdict::kRecord;
  }

 private:
  enum class ScalarKind { kNull, kString, kOther };

  Role Position() const { return stack_.empty() ? Role::kRecord : stack_.back().childRole; }

  bool Scalar(ScalarKind kind, const std::string* text) {
    Role role = Position();
    bool fits = false;
    switch (role) {
      case Role::kUserId:
        fits = kind == ScalarKind::kString && !text->empty();
        if (fits) userId_ = *text;
        break;
      case Role::kText:
      case Role::kSet:
      case Role::kPuzzle:
      case Role::kColours:
        fits = kind == ScalarKind::kNull;
        break;
      case Role::kTextValue:
      case Role::kSetValue:
        fits = kind == ScalarKind::kNull || kind == ScalarKind::kString;
        break;
      case Role::kSetItem:
        fits = kind == ScalarKind::kString;
        break;
      default:
        break;
    }
    if (stack_.empty()) return true;  // a bare value: not an object
    Deliver(fits);
    return true;
  }

  bool Open(bool isObject) {
    Role role = Position();
    if (stack_.empty()) {
      topIsObject_ = isObject;
      stack_.push_back(Frame{isObject ? Role::kRecord : Role::kAny, isObject});
      return true;
    }
    // Only these containers can fit where they stand.
    bool expected = isObject ? role == Role::kText || role == Role::kSet || role == Role::kPuzzle ||
                                   role == Role::kColours
                             : role == Role::kSetValue;
    if (!expected) role = Role::kAny;
    Frame f{role, isObject};
    if (role == Role::kSetValue) f.childRole = Role::kSetItem;
    if (role == Role::kAny) f.fits = false;
    stack_.push_back(f);
    return true;
  }

  bool Close() {
    Frame f = stack_.back();
    stack_.pop_back();
    if (stack_.empty()) return true;
    bool fits = f.fits;
    switch (f.role) {
      case Role::kText:
      case Role::kSet:
      case Role::kPuzzle:
        // Exactly one distinct member, the type, with a fitting last value.
        fits = f.anyMember && f.fits && f.lastFits;
        break;
      case Role::kColours:
        for (bool c : f.colourFits) fits = fits && c;
        break;
      default:
        break;
    }
    Deliver(fits);
    return true;
  }

  // The value just read in the innermost open container was `fits`.
  void Deliver(bool fits) {
    Frame& parent = stack_.back();
    switch (parent.role) {
      case Role::kRecord:
        if (parent.child == kUserId) userIdFits_ = fits;
        else if (parent.child != kUnknown) memberFits_[parent.child] = fits;
        if (parent.child == kUserId && !fits) userId_.clear();
        break;
      case Role::kText:
      case Role::kSet:
      case Role::kPuzzle:
        if (parent.child == 0) parent.lastFits = fits;
        break;
      case Role::kColours:
        if (parent.child >= 0) parent.colourFits[parent.child] = fits;
        break;
      case Role::kSetValue:
        parent.fits = parent.fits && fits;
        break;
      default:
        break;
    }
  }

  void NoteUnknown(const std::string& name) {
    if (!haveUnknown_ || name < firstUnknown_) firstUnknown_ = name;
    haveUnknown_ = true;
  }

  std::vector<Frame> stack_;
  bool topIsObject_ = false;
  bool userIdFits_ = false;
  std::string userId_;
  std::array<bool, kMembers> memberFits_ = [] {
    std::array<bool, kMembers> a{};
    a.fill(true);
    return a;
  }();
  bool haveUnknown_ = false;
  std::string firstUnknown_;
};

}  // namespace

RecordVerdict CheckProgressRecordText(std::string_view text, std::string* userId,
                                      std::string* error) {
  RecordChecker checker;
  if (!json::sax_parse(text, &checker, json::input_format_t::json, true, false)) {
    *error = "the body is not valid JSON";
    return RecordVerdict::kNotJson;
  }
  return checker.Verdict(userId, error);
}

}  // namespace kerrow::accounts
