/*
 * Loads, saves and watches an account's progress record and notes its events. Successful loads and
 * saves carry the record's revision in ETag; a client can send it back in If-Match or
 * If-None-Match, and SaveConditionOf turns these into the condition that goes to the store with
 * the save. A save is answered through a callback, and the blocking form waits for that callback
 * on a future. An unknown account becomes a 404, and unexpected store failures go through
 * StoreFailure.
 */
#include "handlers/progress_handlers.h"

#include <algorithm>
#include <future>
#include <vector>

#include "accounts/progress_record.h"
#include "accounts/text_keys.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;

// In bytes: a scenario of 16 passes, one of 17 is refused.
constexpr std::size_t kMaxScenario = 16;

Reply Ok(const char* message) { return Reply{200, json{{"message", message}}.dump()}; }

// `kind` serves twice: as the kind of the stored event and, on failure, as the step named in the
// log.
Reply AddEvent(Context& context, const std::string& id, const char* kind,
               const std::string& detail) {
  store::Status s = context.store.AddEvent(id, kind, detail, context.nowSeconds());
  if (s.ok()) return Ok("noted");
  if (s.kind() == store::Status::Kind::kNotFound)
    return ErrorReply(404, "accountNotFound", "account not found");
  return StoreFailure(context, kind, s);
}

Reply WithRevision(Reply reply, int64_t revision) {
  reply.headers.emplace_back("ETag", RevisionTag(revision));
  return reply;
}

// The stored bytes go into the answer as they are; they were checked as a
// record when saved.
Reply RevisionConflict(const store::StoredRecord& stored) {
  // Parsing and dumping the record again would change its spacing. Without a record, or with text
  // that is no JSON, null takes its place, so that the whole answer stays valid JSON.
  std::string record = stored.revision > 0 && json::accept(stored.body) ? stored.body : "null";
  std::string body = json{{"code", "revisionConflict"},
                          {"error", "the stored revision is not one the save's condition allows"}}
                         .dump();
  // Takes off the closing brace of the dumped object, to put it back after the record:
  // {"code":...,"error":...,"record":{...}}.
  body.pop_back();
  body += ",\"record\":" + record + "}";
  return WithRevision(Reply{412, std::move(body)}, stored.revision);
}

}  // namespace

std::string RevisionTag(int64_t revision) { return "\"" + std::to_string(revision) + "\""; }

namespace {

// The revisions a list of entity-tags names (RFC 9110, section 8.8.3), for
// a comparison that is weak or strong. `*any` for "*". Tags not of
// RevisionTag's form name none. False when the list cannot be read.
bool TagListRevisions(std::string_view list, bool weak, std::vector<int64_t>* revisions, bool* any) {
  // Shortens `list` itself, which always begins at the next unread character.
  auto space = [&list] {
    while (!list.empty() && (list.front() == ' ' || list.front() == '\t')) list.remove_prefix(1);
  };
  // Counts the elements that are not empty, so that "*" beside another is refused: `*, "3"` ends
  // with 2 and gives false.
  int elements = 0;
  while (true) {
    // Empty elements of a list are allowed, and skipped.
    for (space(); !list.empty() && list.front() == ','; space()) list.remove_prefix(1);
    // "*" stands alone.
    if (list.empty()) return !*any || elements == 1;
    ++elements;
    if (list.front() == '*') {
      list.remove_prefix(1);
      *any = true;
    } else {
      bool isWeak = list.starts_with("W/");
      if (isWeak) list.remove_prefix(2);
      if (list.empty() || list.front() != '"') return false;
      // The next quote closes the tag. There are no escapes, and a comma before that quote belongs
      // to the tag.
      std::size_t close = list.find('"', 1);
      if (close == std::string_view::npos) return false;
      std::string_view opaque = list.substr(1, close - 1);
      list.remove_prefix(close + 1);
      // A space, a control character or DEL makes the whole list unreadable; bytes from 0x80 up
      // are let through.
      for (char c : opaque)
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;
      // 18 digits stay below the int64_t limit of about 9.2e18, so stoll cannot overflow. A tag
      // such as "abc" is passed over without spoiling the list.
      bool digits = !opaque.empty() && opaque.size() <= 18 &&
                    std::all_of(opaque.begin(), opaque.end(), [](char c) { return c >= '0' && c <= '9'; });
      // A weak tag never matches strongly.
      if (digits && (weak || !isWeak)) revisions->push_back(std::stoll(std::string(opaque)));
    }
    space();
    // Elements need a comma between them: `"3" "4"` cannot be read.
    if (!list.empty() && list.front() != ',') return false;
  }
}

}  // namespace

// For example, `"3", W/"4"` as If-Match accepts revision 3 alone, while as If-None-Match it
// refuses both 3 and 4.
store::SaveCondition SaveConditionOf(std::string_view ifMatch, std::string_view ifNoneMatch) {
  store::SaveCondition condition;
  bool any = false;
  if (!ifMatch.empty()) {
    // Tags read before an error must not count: `"3", x` first yields 3, then fails, and the list
    // is emptied.
    std::vector<int64_t> accepted;
    // A list that cannot be read names nothing: the save is refused.
    if (!TagListRevisions(ifMatch, /*weak=*/false, &accepted, &any)) accepted.clear(), any = false;
    if (any) accepted.push_back(store::kAnyRevision);
    condition.accepted = std::move(accepted);
  }
  // Cleared again, or a "*" in If-Match would count for If-None-Match too.
  any = false;
  if (!ifNoneMatch.empty()) {
    // A condition that cannot be read does not hold either.
    if (!TagListRevisions(ifNoneMatch, /*weak=*/true, &condition.refused, &any)) {
      // 0 stands for no record and kAnyRevision for any stored one, so together they refuse every
      // save. The assignment also drops tags read before the error.
      condition.refused = {0, store::kAnyRevision};
    } else if (any) {
      condition.refused.push_back(store::kAnyRevision);
    }
  }
  return condition;
}

Reply LoadUser(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!IdMember(request.body, "id", &id, &bad)) return bad;
  store::StoredRecord record;
  store::Status s = context.store.LoadRecord(id, &record);
  if (s.ok()) return WithRevision(Reply{200, std::move(record.body)}, record.revision);
  // The app makes a fresh record on "KeyError"; only an existing account
  // without a record may lead there.
  if (s.kind() == store::Status::Kind::kNoRecord)
    return WithRevision(ErrorReply(404, "noRecord", "KeyError: this account has no progress record yet"), 0);
  if (s.kind() == store::Status::Kind::kNotFound)
    return ErrorReply(404, "accountNotFound", "account not found");
  return StoreFailure(context, "load", s);
}

void SaveUserSettings(Context& context, std::string_view rawBody, std::string_view ifMatch,
                      std::string_view ifNoneMatch, std::function<void(Reply)> done) {
  std::string userId, error;
  if (accounts::CheckProgressRecordText(rawBody, &userId, &error) != accounts::RecordVerdict::kRecord)
    return done(ErrorReply(400, "badRequest", error));
  // The id comes out of the raw text and not through IdMember, so its rule is applied here.
  if (!IsPossibleId(userId)) return done(ErrorReply(400, "idInvalid", "userID is no account id"));
  store::SaveCondition condition = SaveConditionOf(ifMatch, ifNoneMatch);
  // May run after this function has returned, so it holds its own copies of `done` and `userId`.
  // `context` is held by reference and must outlive the queued save.
  auto answer = [&context, done, userId](store::Status s, store::StoredRecord result) {
    if (s.ok()) {
      // Told once committed, before the answer: a client that hears of it loads this revision.
      if (context.recordSaved) context.recordSaved(userId, result.revision);
      return done(WithRevision(Ok("saved"), result.revision));
    }
    if (s.kind() == store::Status::Kind::kConflict) return done(RevisionConflict(result));
    if (s.kind() == store::Status::Kind::kNotFound)
      return done(ErrorReply(404, "accountNotFound", "account not found"));
    done(StoreFailure(context, "save", s));
  };
  // `userId` can be moved away because `answer` has its copy; the body is copied because the view
  // may not last until the save runs.
  store::Status queued =
      context.store.QueueSaveRecord(std::move(userId), std::string(rawBody), std::move(condition), answer);
  // Relies on the store not calling `answer` for a save it did not queue. Otherwise `done` would
  // run twice, and the promise of the blocking form would throw at the second value.
  if (queued.kind() == store::Status::Kind::kBusy) {
    Reply busy = ErrorReply(503, "serviceBusy", "too many saves are waiting; please try again");
    busy.headers.emplace_back("Retry-After", "1");
    return done(std::move(busy));
  }
  if (!queued.ok()) done(StoreFailure(context, "save", queued));
}

// The promise is captured by reference, as std::function needs a copyable target and a promise is
// none; it lives until get() returns. On a thread that the store needs for running the callback,
// get() would wait for ever.
Reply SaveUserSettings(Context& context, const Request& request) {
  std::promise<Reply> answer;
  std::future<Reply> reply = answer.get_future();
  SaveUserSettings(context, request.rawBody, request.ifMatch, request.ifNoneMatch,
                   [&answer](Reply r) { answer.set_value(std::move(r)); });
  return reply.get();
}

Reply WatchUser(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!IdMember(request.body, "id", &id, &bad)) return bad;
  store::StoredRecord record;
  store::Status s = context.store.LoadRecord(id, &record);
  if (s.kind() == store::Status::Kind::kNotFound)
    return ErrorReply(404, "accountNotFound", "account not found");
  // No record yet is no failure here: the stream then starts at 0, below the revision of a first
  // save.
  if (!s.ok() && s.kind() != store::Status::Kind::kNoRecord) return StoreFailure(context, "watch", s);
  Reply stream{200, ""};
  stream.streamAccount = id;
  stream.streamRevision = s.ok() ? record.revision : 0;
  return stream;
}

Reply FinishScenario(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!IdMember(request.body, "id", &id, &bad)) return bad;
  auto it = request.body.find("scenario");
  std::string scenario;
  // A number is kept as its digits, so 2 and "2" are noted alike; 1.5 is no integer and is
  // refused.
  if (it != request.body.end() && it->is_string()) scenario = it->get<std::string>();
  else if (it != request.body.end() && it->is_number_integer()) scenario = it->dump();
  else return ErrorReply(400, "badRequest", "\"scenario\" must be a mission number");
  // The length matters for numbers as well, since a 64-bit integer can have up to 20 characters.
  if (scenario.size() > kMaxScenario || accounts::HasControlCharacter(scenario))
    return ErrorReply(400, "badRequest", "\"scenario\" is no mission number");
  return AddEvent(context, id, "finishscenario", scenario);
}

Reply ResetCampaign(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!IdMember(request.body, "id", &id, &bad)) return bad;
  return AddEvent(context, id, "resetcampaign", "");
}

}  // namespace kerrow::handlers
