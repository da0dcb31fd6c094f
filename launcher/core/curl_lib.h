// libcurl, opened the first time a command makes an HTTP request (picture-set downloads, the relay's
// list of games, probe), so that serve, build and the play path start without its thirty-odd
// libraries. The few functions the launcher calls come through this table.
#pragma once
#include <curl/curl.h>

#include "core/result.h"

// One GET: the URL, its time limit, whether redirects are followed, and where the body and the
// headers go (the body is dropped without onBody, the headers without onHeader).
struct CurlGet {
  const char* url;
  long timeoutMs;
  bool follow = false;
  curl_write_callback onBody = nullptr;
  void* body = nullptr;
  curl_write_callback onHeader = nullptr;
  void* header = nullptr;
};

// What a GET gave: no handle (nothing was asked), or curl's code and the last answer's status.
struct CurlGot {
  bool handle = false;
  CURLcode rc = CURLE_OK;
  long status = 0;
};

struct CurlLib {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);

  // A GET over http or https only, without signals (the calling thread is not the only one).
  CurlGot get(const CurlGet& req) const;
};

// The library, opened and globally initialised once (thread-safe); when it does not load, an error
// that names it and says why. Later calls repeat the first answer.
Result<const CurlLib*> curlLib();
