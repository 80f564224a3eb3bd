#pragma once
// Readable forms: the one-line text form of records, enumeration members and
// errors that log lines use. Texts are quoted with escapes so that a form never
// spans more than one line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// Appends `text` in double quotes. Backslash, double quote, tab, CR, LF and NUL
// are escaped as \\ \" \t \r \n \0; other non-printable characters and combining
// marks as \u{hex}; everything else (Chinese, the single quote) unchanged.
// Invalid UTF-8 bytes are written as U+FFFD.
void append_quoted(std::string& out, std::string_view text);
// The same escapes without the quotes: for user texts inside a log line of
// their own wording (a line break or a quote in the text cannot end the line).
void append_escaped(std::string& out, std::string_view text);
std::string quoted_text(std::string_view text);

// Decodes one UTF-8 code point at `pos`, advancing it; invalid input yields
// U+FFFD and advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);
// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

// Builds the form  Name { a: 1, b: "x" }  field by field.
class ReadableRecord {
 public:
  ReadableRecord(std::string& out, std::string_view name) : out_(out) { out_.append(name); }
  ~ReadableRecord() {
    if (any_) out_.append(" }");
  }
  ReadableRecord(const ReadableRecord&) = delete;
  ReadableRecord& operator=(const ReadableRecord&) = delete;

  // Starts a field; the caller then appends the value's form to out().
  std::string& field(std::string_view name) {
    out_.append(any_ ? ", " : " { ");
    any_ = true;
    out_.append(name);
    out_.append(": ");
    return out_;
  }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool any_ = false;
};

// Value forms shared by every record.
template <class T>
void append_readable(std::string& out, const std::optional<T>& v);
template <class T>
void append_readable(std::string& out, const std::vector<T>& v);
inline void append_readable(std::string& out, std::string_view text) { append_quoted(out, text); }
inline void append_readable(std::string& out, const std::string& text) { append_quoted(out, text); }
inline void append_readable(std::string& out, const char* text) { append_quoted(out, text); }
inline void append_readable(std::string& out, std::int32_t v) { out += std::to_string(v); }
inline void append_readable(std::string& out, std::int64_t v) { out += std::to_string(v); }
inline void append_readable(std::string& out, std::uint64_t v) { out += std::to_string(v); }
inline void append_readable(std::string& out, bool v) { out.append(v ? "true" : "false"); }
// The shortest text that reads back as the same double; a whole value keeps
// one zero decimal (250.0), non-finite values are NaN, inf and -inf.
void append_readable(std::string& out, double v);
template <class T>
void append_readable(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out.append("None");
    return;
  }
  out.append("Some(");
  append_readable(out, *v);
  out.push_back(')');
}
template <class T>
void append_readable(std::string& out, const std::vector<T>& v) {
  out.push_back('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out.append(", ");
    append_readable(out, v[i]);
  }
  out.push_back(']');
}

// The readable form of any value that has one.
template <class T>
std::string readable_form(const T& value) {
  std::string out;
  append_readable(out, value);
  return out;
}

}  // namespace tolva
