// The launcher's error type. Every fallible launcher function returns Result<T>; no exception
// crosses a module boundary. An Error is shown to the user only through render(), in the language
// of the page that asked, so one fault can reach a German page and an English log.
#pragma once
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct Msg;
struct Joined;

struct Error {
  enum class Kind { text, msg, joined, system };
  Kind kind = Kind::text;
  std::string text;                     // text: the fault's words; system: "op path: reason"
  std::shared_ptr<const Msg> msg;       // Kind::msg
  std::shared_ptr<const Joined> joined; // Kind::joined
  int sysErrno = 0;                     // Kind::system
  // Reader faults of JSON text: position of the offending byte and its 1-based line and column
  // (line 0 when the error is not a reader fault).
  std::size_t pos = 0;
  int line = 0, column = 0;

  // The English text, for logs and the console.
  std::string what() const;
  // render(*this, lang).
  std::string in(std::string_view lang) const;

  static Error plain(std::string text);
  // A failed operation on a path (open, rename, mkdir ...), in the system's own words.
  static Error system(std::string_view op, std::string_view path, int err);
  // A system fault without a path.
  static Error system(std::string_view what, int err);
  // Keyed and joined messages: see messages.h.
  static Error of(Msg m);
  static Error of(Joined j);

  bool isSystem() const { return kind == Kind::system; }
  bool isMsg() const { return kind == Kind::msg; }
  // The key of a keyed message, else empty.
  std::string_view key() const;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string text) { return fail(Error::plain(std::move(text))); }
inline std::unexpected<Error> fail(const char* text) { return fail(Error::plain(text)); }

// render(error, lang): keyed and joined messages in lang, any other error by its own text.
std::string render(const Error& e, std::string_view lang);
// The text of an API error answer: render(), except that a system error on a path reads
// "Systemfehler: " and the system's text on a German page.
std::string failureText(const Error& e, std::string_view lang);
