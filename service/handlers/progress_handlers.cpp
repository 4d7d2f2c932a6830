#include "handlers/progress_handlers.h"

#include <future>

#include "accounts/progress_record.h"
#include "accounts/text_keys.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxScenario = 16;

Reply Ok(const char* message) { return Reply{200, json{{"message", message}}.dump()}; }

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
  std::string record = stored.revision > 0 && json::accept(stored.body) ? stored.body : "null";
  std::string body = json{{"code", "revisionConflict"},
                          {"error", "the record changed since the revision named in If-Match"}}
                         .dump();
  body.pop_back();
  body += ",\"record\":" + record + "}";
  return WithRevision(Reply{412, std::move(body)}, stored.revision);
}

}  // namespace

std::string RevisionTag(int64_t revision) { return "\"" + std::to_string(revision) + "\""; }

std::optional<int64_t> TaggedRevision(std::string_view ifMatch) {
  while (!ifMatch.empty() && (ifMatch.front() == ' ' || ifMatch.front() == '\t')) ifMatch.remove_prefix(1);
  while (!ifMatch.empty() && (ifMatch.back() == ' ' || ifMatch.back() == '\t')) ifMatch.remove_suffix(1);
  if (ifMatch.size() < 3 || ifMatch.size() > 20 || ifMatch.front() != '"' || ifMatch.back() != '"')
    return std::nullopt;
  int64_t revision = 0;
  for (char c : ifMatch.substr(1, ifMatch.size() - 2)) {
    if (c < '0' || c > '9') return std::nullopt;
    revision = revision * 10 + (c - '0');
  }
  return revision;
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
  if (!IsPossibleId(userId)) return done(ErrorReply(400, "idInvalid", "userID is no account id"));
  std::optional<int64_t> expected;
  if (!ifMatch.empty()) {
    std::string_view trimmed = ifMatch;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    // "*": whatever record is stored, but there must be one. A tag not of
    // this service's form matches no revision: -1 is none.
    expected = trimmed == "*" ? store::kAnyRevision : TaggedRevision(ifMatch).value_or(-1);
  }
  auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  if (trim(ifNoneMatch) == "*") {
    // Only while no record is stored; beside an If-Match that needs one, never.
    expected = expected ? -1 : 0;
  }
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
  store::Status queued =
      context.store.QueueSaveRecord(std::move(userId), std::string(rawBody), expected, answer);
  if (queued.kind() == store::Status::Kind::kBusy) {
    Reply busy = ErrorReply(503, "serviceBusy", "too many saves are waiting; please try again");
    busy.headers.emplace_back("Retry-After", "1");
    return done(std::move(busy));
  }
  if (!queued.ok()) done(StoreFailure(context, "save", queued));
}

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
  if (it != request.body.end() && it->is_string()) scenario = it->get<std::string>();
  else if (it != request.body.end() && it->is_number_integer()) scenario = it->dump();
  else return ErrorReply(400, "badRequest", "\"scenario\" must be a mission number");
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
