#pragma once

#include <string>
#include <string_view>

namespace kerrow::accounts {

// What a check of a progress record's text finds.
enum class RecordVerdict {
  kRecord,     // a record in its typed form
  kNotJson,    // not one JSON value, or bytes after it
  kNotObject,  // JSON, but not an object
  kNotRecord,  // an object not in the record's shape
};

// Checks that `text` holds a progress record: a JSON object with a string
// "userID" and, for every other member, one of the known record members in
// its typed form ({"S": text}, {"SS": text}, {"M": {colour: {"S": text}}}),
// each of which may be null or missing. Where a member name repeats, the
// last one counts, as in the parsed object. The text is read once, as a
// stream, without building its tree. kRecord and *userId on success;
// otherwise the verdict and a message for the client in *error.
RecordVerdict CheckProgressRecordText(std::string_view text, std::string* userId,
                                      std::string* error);

}  // namespace kerrow::accounts
