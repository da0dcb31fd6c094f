// A route's answer: a status and a JSON value, JSON text already written (trees in their own member
// order), or PNG bytes.
#pragma once
#include <string>
#include <utility>

#include "core/json.h"

struct Answer {
  int status = 200;
  Json value;
  std::string png;
  bool isPng = false;
  bool isText = false;  // png holds the JSON text
  std::string etag;     // the "ETag" header's value when not empty (the version of what it holds)

  // Out of line: inlined into a route, GCC 12 takes the moved value's other alternatives for
  // uninitialized and warns.
  static Answer json(int status, Json v);
  static Answer picture(std::string bytes) { return Answer{200, Json(), std::move(bytes), true, false, {}}; }
  static Answer text(int status, std::string json) { return Answer{status, Json(), std::move(json), false, true, {}}; }
};
