// A route's answer: a status and a JSON value, or PNG bytes.
#pragma once
#include <string>
#include <utility>

#include "core/json.h"

struct Answer {
  int status = 200;
  Json value;
  std::string png;
  bool isPng = false;

  static Answer json(int status, Json v) { return Answer{status, std::move(v), {}, false}; }
  static Answer picture(std::string bytes) { return Answer{200, Json(), std::move(bytes), true}; }
};
