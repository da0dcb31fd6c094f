// One HTTP request and its answer as the launcher's handler sees them. The TCP server (Beast) and the
// desktop window's in-process web view both translate into these, so one handler serves both.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path with the query, as sent ("/api/saves?mod=a")
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive), or nullptr.
  const std::string* header(std::string_view name) const;
  std::string path() const;  // the target up to "?", percent-decoded
  // The first value of a query parameter, or nullptr when absent.
  std::string query(std::string_view name, bool* present = nullptr) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Run by the transport once the answer is written (the quit route ends the server only then).
  std::function<void()> afterSend;

  // Sets a header, replacing one of the same name.
  void set(std::string_view name, std::string value);
  const std::string* header(std::string_view name) const;
};

// "OK", "Not Found", ... for a status code.
std::string_view statusText(int status);

// A request that another site's page made in the user's browser (its Origin or Sec-Fetch-Site
// says so); requests without those headers come from no browser page.
bool fromAnotherSite(const HttpRequest& req);
// The Host header names this machine by its loopback name (a page that a DNS name rebound to
// this machine asks under that name instead).
bool loopbackHost(const HttpRequest& req);
