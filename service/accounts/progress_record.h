#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kerrow::accounts {

// Checks that `record` has the shape of a progress record: a string
// "userID" and, for every other member, one of the known record members in
// its typed form ({"S": text}, {"SS": text}, {"M": {colour: {"S": text}}}),
// each of which may be null or missing. True and *userId on success; false
// and a message for the client in *error otherwise.
bool CheckProgressRecord(const nlohmann::json& record, std::string* userId, std::string* error);

}  // namespace kerrow::accounts
