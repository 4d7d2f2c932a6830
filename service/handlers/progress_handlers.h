#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "handlers/context.h"

namespace kerrow::handlers {

// A record's revision as an entity tag: the decimal counter in quotes.
std::string RevisionTag(int64_t revision);
// The condition of a save with these If-Match and If-None-Match values
// (empty: absent): If-Match compares strongly, so weak tags name nothing;
// If-None-Match weakly. A list that cannot be read is a condition that
// does not hold.
store::SaveCondition SaveConditionOf(std::string_view ifMatch, std::string_view ifNoneMatch);

// "/prod/loaduser" {id}: 200 and the record text exactly as saved, its
// revision in ETag; 404 with a body containing "KeyError" (and ETag "0")
// when the account has no record yet; 404 without it when there is no
// such account.
Reply LoadUser(Context& context, const Request& request);

// "/prod/saveusersettings" (the record itself): checks the shape of the raw
// body, unparsed so far, and queues it for the store. `done` gets the
// answer once: at once for a refused body, else on a store thread after
// the commit holding the save. 200 with the new revision in ETag; 400 for
// a malformed record; 404 when its userID names no account; 503 with
// Retry-After when too many saves wait already. With If-Match (`ifMatch`
// not empty) the record is taken only over a revision it names, with
// If-None-Match only over one it does not name ("*": only while there is
// none); else the answer is 412 revisionConflict with the stored record
// under "record" (null while there is none) and its revision in ETag.
// Never blocks.
void SaveUserSettings(Context& context, std::string_view rawBody, std::string_view ifMatch,
                      std::string_view ifNoneMatch, std::function<void(Reply)> done);
// The same, returning the answer after the commit (blocks).
Reply SaveUserSettings(Context& context, const Request& request);

// "/prod/watchuser" {id}: the change stream of the account, starting at
// the stored revision (0 without a record); 404 for an unknown id.
Reply WatchUser(Context& context, const Request& request);

// "/userlogin/finishscenario" {id, scenario} and "/userlogin/resetcampaign"
// {id}: kept as timed events. 200, or 404 for an unknown id.
Reply FinishScenario(Context& context, const Request& request);
Reply ResetCampaign(Context& context, const Request& request);

}  // namespace kerrow::handlers
