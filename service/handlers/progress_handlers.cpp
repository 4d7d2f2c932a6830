#include "handlers/progress_handlers.h"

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

}  // namespace

Reply LoadUser(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!IdMember(request.body, "id", &id, &bad)) return bad;
  std::string record;
  store::Status s = context.store.LoadRecord(id, &record);
  if (s.ok()) return Reply{200, std::move(record)};
  // The app makes a fresh record on "KeyError"; only an existing account
  // without a record may lead there.
  if (s.kind() == store::Status::Kind::kNoRecord)
    return ErrorReply(404, "noRecord", "KeyError: this account has no progress record yet");
  if (s.kind() == store::Status::Kind::kNotFound)
    return ErrorReply(404, "accountNotFound", "account not found");
  return StoreFailure(context, "load", s);
}

Reply SaveUserSettings(Context& context, const Request& request) {
  std::string userId, error;
  if (!accounts::CheckProgressRecord(request.body, &userId, &error))
    return ErrorReply(400, "badRequest", error);
  if (!IsPossibleId(userId)) return ErrorReply(400, "idInvalid", "userID is no account id");
  store::Status s = context.store.SaveRecord(userId, request.rawBody);
  if (s.ok()) return Ok("saved");
  if (s.kind() == store::Status::Kind::kNotFound)
    return ErrorReply(404, "accountNotFound", "account not found");
  return StoreFailure(context, "save", s);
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
