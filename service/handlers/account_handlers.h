#pragma once

#include <optional>

#include "handlers/context.h"

namespace kerrow::handlers {

// The account endpoints. Each takes the parsed JSON object of the request
// body and answers with the status and body the app expects.

// "/userlogin/korbanuserlogin" {login, password}: 200 and the public
// account, or 401 and exactly {"message": "Auth failed"}; 429 when limited.
Reply Login(Context& context, const Request& request);

// "/userlogin/korbannuserregister" {newsletter, name, email, password,
// lang}: 200 and the public account; 409 {"name": "loginTaken"} or
// {"name": "emailTaken"}; 400 for a missing, empty or oversized field.
Reply Register(Context& context, const Request& request);

// "/userlogin/korbanreset" {email}: 404 and exactly
// {"message": "user not found"}, or 200 after the mail with a one-hour,
// single-use link has been handed over.
Reply RequestPasswordReset(Context& context, const Request& request);

// "/test/deleteuser" {id}: 200 and exactly {"message": "Deletion
// successful!"} once the account and all its data are gone; 404 otherwise.
Reply DeleteUser(Context& context, const Request& request);

// The refusal of a password that may not be set (empty, fewer than 8
// characters, too long), or nothing.
std::optional<Reply> CheckNewPassword(const std::string& password);

// Gives the accounts whose keys were made the legacy way the current keys.
// An account whose current key another account holds already keeps its
// old one (lookups still try it). Ok with *renewed and *kept counted, or
// the store's error.
store::Status RenewAccountKeys(store::Store& store, int* renewed, int* kept);

// The public form of an account: what sign-in and registration answer.
std::string PublicAccount(const store::Account& account);

}  // namespace kerrow::handlers
