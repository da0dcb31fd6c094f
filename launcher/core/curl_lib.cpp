/*
 * Loads libcurl at run time and makes GET requests through the function pointers found in it.
 * curlLib runs openCurl once and keeps its result, failure included; a caller then uses get on the
 * table, which creates and frees a handle of its own for each request.
 */
#include "core/curl_lib.h"

#include <dlfcn.h>

#include <string>

namespace {

#ifdef __APPLE__
constexpr const char* kCurlSoname = "libcurl.4.dylib";
#else
constexpr const char* kCurlSoname = "libcurl.so.4";
#endif

Result<const CurlLib*> openCurl() {
  void* h = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    return fail("libcurl (" + std::string(kCurlSoname) + ") does not load: " + (why ? why : "not found") +
                "; install libcurl to download or reach a server");
  }
  // Static because its address is handed out for the rest of the run; the library is never closed,
  // so the pointers stay valid.
  static CurlLib lib;
  bool missing = false;
  auto sym = [&]<class F>(F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(h, name));
    if (!fn) missing = true;
  };
  CURLcode (*global_init)(long) = nullptr;
  sym(global_init, "curl_global_init");
  sym(lib.easy_init, "curl_easy_init");
  sym(lib.easy_setopt, "curl_easy_setopt");
  sym(lib.easy_perform, "curl_easy_perform");
  sym(lib.easy_getinfo, "curl_easy_getinfo");
  sym(lib.easy_cleanup, "curl_easy_cleanup");
  sym(lib.easy_strerror, "curl_easy_strerror");
  if (missing) return fail("libcurl (" + std::string(kCurlSoname) + ") lacks functions the launcher calls");
  // Global set-up is not thread-safe: done here, once, before any handle exists.
  if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
    return fail("libcurl does not start: " + std::string(lib.easy_strerror(rc)));
  return &lib;
}

}  // namespace

CurlGot CurlLib::get(const CurlGet& req) const {
  CurlGot got;
  CURL* h = easy_init();
  if (!h) return got;
  got.handle = true;
  // Without a write function libcurl would print the body to stdout. Returning the full size
  // counts it as taken; a smaller number would abort the transfer.
  static constexpr curl_write_callback discard = [](char*, size_t size, size_t n, void*) { return size * n; };
  easy_setopt(h, CURLOPT_URL, req.url);
  if (req.follow) {
    easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  }
  easy_setopt(h, CURLOPT_TIMEOUT_MS, req.timeoutMs);
  easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  easy_setopt(h, CURLOPT_WRITEFUNCTION, req.onBody ? req.onBody : discard);
  if (req.onBody) easy_setopt(h, CURLOPT_WRITEDATA, req.body);
  if (req.onHeader) {
    easy_setopt(h, CURLOPT_HEADERFUNCTION, req.onHeader);
    easy_setopt(h, CURLOPT_HEADERDATA, req.header);
  }
  got.rc = easy_perform(h);
  // Has to be read before the cleanup frees the handle; it stays 0 when no response came.
  easy_getinfo(h, CURLINFO_RESPONSE_CODE, &got.status);
  easy_cleanup(h);
  return got;
}

Result<const CurlLib*> curlLib() {
  static const Result<const CurlLib*> lib = openCurl();
  return lib;
}
