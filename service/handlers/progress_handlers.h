#pragma once

#include "handlers/context.h"

namespace kerrow::handlers {

// "/prod/loaduser" {id}: 200 and the record text exactly as saved; 404
// with a body containing "KeyError" when the account has no record yet;
// 404 without it when there is no such account.
Reply LoadUser(Context& context, const Request& request);

// "/prod/saveusersettings" (the record itself): stores the raw body once
// its shape is checked. 200; 400 for a malformed record; 404 when its
// userID names no account.
Reply SaveUserSettings(Context& context, const Request& request);

// "/userlogin/finishscenario" {id, scenario} and "/userlogin/resetcampaign"
// {id}: kept as timed events. 200, or 404 for an unknown id.
Reply FinishScenario(Context& context, const Request& request);
Reply ResetCampaign(Context& context, const Request& request);

}  // namespace kerrow::handlers
