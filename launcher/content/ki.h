// AI picture sets on the launcher's side: the model and runtime tables, the downloads with their
// size and SHA-256 checks, the one picture-set job (download, make through the engine's maker,
// done), using and deleting sets, and the /api/ki routes. The engine's maker and the set's format
// are the engine's; the launcher never reads a set's content.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace content {

struct KiFile {
  std::string path;  // relative to the download base
  std::int64_t size = 0;
  std::string sha;  // 64 lowercase hexadecimal digits; empty: not set up in this build
};

struct KiModel {
  std::string id, name, licence, author, link;
  KiFile model, pal;
};

struct KiRuntime {
  std::string key;   // "system/processor"
  KiFile file;       // the gzip archive
  std::string name;  // the library's file name once unpacked
  KiFile lib;        // size and SHA-256 of the unpacked library
};

// The tables: the built-in rows, with the deployment data (digests, authors, links, the download
// endpoint) of the table file the build embeds, or of the file ZORBEL_KI_TABLE names.
struct KiTable {
  std::string endpoint;
  std::vector<KiModel> models;
  std::vector<KiRuntime> runtimes;
};
const KiTable& kiTable();
void kiTableReload();  // tests: read the table again
const KiModel* kiModelOf(const std::string& id);
// This build's system and processor ("linux/amd64") and its runtime row, null when there is none.
std::string kiOsKey();
const KiRuntime* kiRuntimeRow();

// The waits of a job; tests shorten them.
struct KiTimes {
  int idleMs = 60000;     // a download without data this long stalls
  int stallMs = 600000;   // a maker without a progress line this long is stopped
  int leftAfterMs = 15000;  // "left" is given only after this long in "make"
};
KiTimes& kiTimes();

// A cancellation that reaches downloads and the maker; children are cancelled with their parent.
struct KiCancel {
  std::atomic<bool> cancelled{false};
  void cancel() { cancelled = true; }
  bool isCancelled() const { return cancelled; }
};

std::string kiDir();
std::string kiLib(const KiRuntime& rt);
bool kiChecked(const KiFile& f, const std::string& path);
Status kiFetch(const KiCancel& c, const KiFile& f, const std::string& dest);
Status kiUnpack(const std::string& archive, const std::string& dest, std::int64_t expected);
std::string kiErrText(const Error& e, std::string_view lang);
bool sameFile(const std::string& a, const std::string& b);

// The job.
struct KiJobView {
  std::string model, phase, error;
  std::int64_t done = 0, total = 0, workDone = 0, workTotal = 0;
};
KiJobView kiJobNow();
bool kiJobRunning(const std::string& model = "");
Json kiStatus();
Status kiMake(const std::string& id, const std::string& lang);
Status kiUse(const std::string& id);
Status kiUnuse(const std::string& setPath);
Status kiDelete(const std::string& id);
void kiCancelJob();
void kiTidy();

// The maker's standard error: the last n bytes written.
struct TailWriter {
  std::string b;
  std::size_t n = 8000;
  void write(std::string_view s) {
    b.append(s);
    if (b.size() > n) b.erase(0, b.size() - n);
  }
};

}  // namespace content
