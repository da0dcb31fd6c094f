// libcurl, opened the first time a command makes an HTTP request (picture-set downloads, the relay's
// list of games, probe), so that serve, build and the play path start without its thirty-odd
// libraries. The few functions the launcher calls come through this table.
#pragma once
#include <curl/curl.h>

#include "core/result.h"

struct CurlLib {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

// The library, opened and globally initialised once (thread-safe); when it does not load, an error
// that names it and says why. Later calls repeat the first answer.
Result<const CurlLib*> curlLib();
