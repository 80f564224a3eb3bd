/*
 * Reads JSON text through one cursor (s_ and i_) that every method shares: callers pull strings,
 * bools, numbers, nulls, whole values or skipped values in order, and walk containers with
 * next_key and colon or next_element, closing with end_map or end_seq. The reading methods return
 * false, or -1, on failure and keep only the first failure, with its message and the line and
 * column where it was found; error() turns that into a read error. Numbers are parsed as an
 * unsigned, negative signed or double kind, and the typed reads then narrow or refuse them.
 * read_value bounds nesting through enter() and leave(), while skip_value walks nested containers
 * with an explicit stack instead of recursion.
 */
#include "records/json_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "common/readable.h"

namespace tolva {
namespace {

// Failure messages; error_text adds the line and column when the failure was placed.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether a decimal number text whose conversion left the double range is too
// large (true) or too small (false) in magnitude.
bool overflows(std::string_view text) {
  // The sign does not change the magnitude test, so it is dropped.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const auto e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  // exp10 holds the written exponent; each digit step is capped at 2^40 so a very long exponent
  // cannot overflow long long.
  long long exp10 = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = text.substr(e + 1);
    bool neg = false;
    if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) {
      neg = ex.front() == '-';
      ex.remove_prefix(1);
    }
    for (char c : ex) {
      exp10 = std::min<long long>(exp10 * 10 + (c - '0'), 1LL << 40);
    }
    if (neg) exp10 = -exp10;
  }
  const auto dot = mantissa.find('.');
  const std::string_view int_part = mantissa.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  const auto first = int_part.find_first_not_of('0');
  // With a nonzero integer digit, the leading digit has weight 10^(digits after it + exp10); e.g.
  // "12e400" gives 2 - 1 + 400 = 401 > 0, so too large.
  if (first != std::string_view::npos) return static_cast<long long>(int_part.size() - first) - 1 + exp10 > 0;
  const auto f = frac.find_first_not_of('0');
  // An all-zero mantissa is treated as too small.
  if (f == std::string_view::npos) return false;
  // Otherwise the first nonzero fraction digit has weight 10^-(f+1); e.g. "0.001e-400" gives f = 2
  // and -3 - 400 < 0, so too small.
  return -static_cast<long long>(f + 1) + exp10 > 0;
}

}  // namespace

// ---- failures ----

bool JsonTextReader::fail_at(std::size_t index, std::string_view message) {
  if (failure_) return false;  // the first failure stands
  const std::string_view before = s_.substr(0, index);
  const auto nl = before.rfind('\n');
  const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  Failure f;
  f.message = std::string(message);
  f.placed = true;
  f.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  f.column = index - line_start;
  failure_ = std::move(f);
  // Returning false lets callers write return fail_at(...) in one step.
  return false;
}

// Places the failure on the character peek() would return, counted from one: position i_ becomes
// column i_ + 1 on its line, capped at the end of the text.
bool JsonTextReader::fail_at_peek(std::string_view message) { return fail_at(std::min(s_.size(), i_ + 1), message); }

// Stores a message with no position yet, for place_pending to place later; an earlier failure
// still wins.
bool JsonTextReader::fail_unplaced(std::string message) {
  if (!failure_) failure_ = Failure{std::move(message), false, 0, 0};
  return false;
}

void JsonTextReader::place_pending() {
  if (!failure_ || failure_->placed) return;
  // fail_at ignores calls while a failure is set, so the pending one is taken out and reset before
  // being placed at the peeked character.
  std::string message = std::move(failure_->message);
  failure_.reset();
  fail_at_peek(message);
}

std::string JsonTextReader::error_text() const {
  if (!failure_) return {};
  std::string out = failure_->message;
  // Unplaced failures are reported as the bare message.
  if (failure_->placed) {
    out += " at line ";
    out += std::to_string(failure_->line);
    out += " column ";
    out += std::to_string(failure_->column);
  }
  return out;
}

Error JsonTextReader::error() const { return read_error(error_text()); }

// ---- lexical pieces ----

int JsonTextReader::skip_ws() {
  for (;;) {
    // Only JSON's four whitespace bytes are skipped; the first other character, or the negative
    // end-of-input value, is returned without being consumed.
    const int c = peek();
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      eat();
      continue;
    }
    return c;
  }
}

// Checks the rest of a literal whose first letter was already eaten; e.g. text "nu" runs out at
// the expected 'l' and reports end of input.
bool JsonTextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const int c = next();
    if (c < 0) return fail_here(kEofValue);
    if (c != static_cast<unsigned char>(expected)) return fail_here(kExpectedIdent);
  }
  return true;
}

bool JsonTextReader::decode_hex(std::uint16_t& out) {
  // With fewer than four bytes left the cursor jumps to the end, so the failure is placed there.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    return fail_here(kEofString);
  }
  std::uint16_t v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const char c = s_[i_ + static_cast<std::size_t>(k)];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else { ok = false; d = 0; }
    // A bad digit counts as 0, so the loop still covers all four bytes before the escape is
    // refused.
    v = static_cast<std::uint16_t>((v << 4) | d);
  }
  // The cursor moves past all four bytes first, so an invalid escape is reported after them.
  i_ += 4;
  if (!ok) return fail_here(kInvalidEscape);
  out = v;
  return true;
}

bool JsonTextReader::parse_escape(std::string& out) {
  const int c = next();
  switch (c) {
    case -1: return fail_here(kEofString);
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return fail_here(kInvalidEscape);
  }
  std::uint16_t n = 0;
  if (!decode_hex(n)) return false;
  // A trailing surrogate cannot start a pair.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(kLoneSurrogate);
  // Outside D800 to DBFF the unit is a whole code point below 0x10000 and is encoded directly.
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(out, n);
    return true;
  }
  // A leading surrogate: its trailing half must follow as a second escape.
  for (const char want : {'\\', 'u'}) {
    const int p = peek();
    if (p < 0) return fail_here(kEofString);
    // The character is eaten before the comparison, so a mismatch is reported after it.
    eat();
    if (p != want) return fail_here(kEndOfHexEscape);
  }
  std::uint16_t n2 = 0;
  if (!decode_hex(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(kLoneSurrogate);
  // Combines the pair: e.g. D800 with DC00 gives 0x10000, and DBFF with DFFF gives 0x10FFFF.
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(n) - 0xD800) << 10) + (static_cast<char32_t>(n2) - 0xDC00));
  return true;
}

bool JsonTextReader::parse_str(std::string& out) {
  out.clear();
  // start marks the run of plain bytes not yet copied; each run is appended in one piece at the
  // next quote or backslash.
  std::size_t start = i_;
  for (;;) {
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    if (i_ == s_.size()) return fail_here(kEofString);
    const auto c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      out.append(s_.substr(start, i_ - start));
      ++i_;
      // The decoded text as a whole must pass is_valid_utf8, so raw bytes and escaped ones are
      // checked together.
      if (!is_valid_utf8(out)) return fail_here(kInvalidCodePoint);
      return true;
    }
    if (c == '\\') {
      out.append(s_.substr(start, i_ - start));
      ++i_;
      if (!parse_escape(out)) return false;
      start = i_;
      continue;
    }
    // The control byte is stepped over, so the failure points just past it.
    ++i_;
    return fail_here(kControlCharacter);
  }
}

bool JsonTextReader::parse_number(bool positive, Number& out) {
  // For a negative number the '-' was already eaten, so sign_start backs up one position to
  // include it.
  const std::size_t sign_start = positive ? i_ : i_ - 1;
  int c = next();
  if (c < 0) return fail_here(kEofValue);
  if (c == '0') {
    // A leading zero followed by another digit is invalid; the failure points at that digit.
    if (is_digit(peek())) return fail_at_peek(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return fail_here(kInvalidNumber);
  }
  const std::size_t int_end = i_;
  bool is_float = false;
  if (peek() == '.') {
    eat();
    // A dot must be followed by a digit; end of input gives the end-of-value message instead.
    if (!is_digit(peek())) return fail_at_peek(peek() < 0 ? kEofValue : kInvalidNumber);
    while (is_digit(peek())) eat();
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    c = next();
    if (c < 0) return fail_here(kEofValue);
    if (!is_digit(c)) return fail_here(kInvalidNumber);
    while (is_digit(peek())) eat();
    is_float = true;
  }
  // Plain integers are first read as a 64-bit unsigned magnitude of the digits alone, without the
  // sign.
  if (!is_float) {
    const std::string_view digits = s_.substr(positive ? sign_start : sign_start + 1, int_end - sign_start - (positive ? 0 : 1));
    std::uint64_t sig = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), sig);
    if (r.ec == std::errc()) {
      if (positive) {
        out = Number{Number::Kind::Unsigned, sig, 0, 0};
      } else if (sig == 0) {
        out = Number{Number::Kind::Float, 0, 0, -0.0};  // "-0" is a double
      } else if (sig <= (std::uint64_t{1} << 63)) {
        out = Number{Number::Kind::Signed, 0, static_cast<std::int64_t>(0 - sig), 0};
      } else {
        out = Number{Number::Kind::Float, 0, 0, -static_cast<double>(sig)};
      }
      return true;
    }
    // Beyond 64 bits: a double.
  }
  // Fractions, exponents and integers above 2^64 - 1 are converted from the full text, sign
  // included.
  const std::string_view text = s_.substr(sign_start, i_ - sign_start);
  double d = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  // from_chars reports out of range in both directions; overflows decides which, and a too-small
  // value becomes a zero with the number's sign.
  if (r.ec == std::errc::result_out_of_range) {
    if (overflows(text)) return fail_here(kNumberOutOfRange);
    d = positive ? 0.0 : -0.0;
  } else if (r.ec != std::errc()) {
    return fail_here(kInvalidNumber);
  }
  out = Number{Number::Kind::Float, 0, 0, d};
  return true;
}

// Keeps the number's own kind in the form used by type-mismatch messages.
Unexpected JsonTextReader::unexpected_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return Unexpected::of_unsigned(n.u);
    case Number::Kind::Signed: return Unexpected::of_signed(n.i);
    case Number::Kind::Float: break;
  }
  return Unexpected::of_float(n.f);
}

// Reads the value found in place of the expected type so the message can show it; a fault inside
// that value is reported instead. Containers are only named, not consumed, and the failure lands
// after a scalar.
bool JsonTextReader::fail_invalid_type_ahead(std::string_view expected) {
  std::string scratch;
  Number n;
  Unexpected found;
  switch (peek()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = Unexpected::null();
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = Unexpected::of_bool(true);
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = Unexpected::of_bool(false);
      break;
    case '-':
      eat();
      if (!parse_number(false, n)) return false;
      found = unexpected_number(n);
      break;
    case '"':
      eat();
      if (!parse_str(scratch)) return false;
      found = Unexpected::of_string(scratch);
      break;
    case '[':
      found = Unexpected::sequence();
      break;
    case '{':
      found = Unexpected::map();
      break;
    default:
      // Anything that cannot start a value gives the expected-value message.
      if (!is_digit(peek())) return fail_at_peek(kExpectedValue);
      if (!parse_number(true, n)) return false;
      found = unexpected_number(n);
  }
  return fail_at_peek(invalid_type_text(found, expected));
}

// ---- element reads ----

bool JsonTextReader::read_string(std::string& out) {
  const int c = skip_ws();
  if (c < 0) return fail_at_peek(kEofValue);
  if (c != '"') return fail_invalid_type_ahead("a string");
  eat();
  return parse_str(out);
}

bool JsonTextReader::read_bool(bool& out) {
  const int c = skip_ws();
  if (c < 0) return fail_at_peek(kEofValue);
  if (c == 't') {
    eat();
    out = true;
    // out is set before the literal is checked, so a broken literal still leaves out changed.
    return parse_ident("rue");
  }
  if (c == 'f') {
    eat();
    out = false;
    return parse_ident("alse");
  }
  return fail_invalid_type_ahead("a boolean");
}

bool JsonTextReader::read_integer_as(Number& n, std::string_view expected) {
  const int c = skip_ws();
  if (c < 0) return fail_at_peek(kEofValue);
  // Any JSON number is accepted here; the typed reads below decide whether its kind fits.
  if (c == '-') {
    eat();
    return parse_number(false, n);
  }
  if (is_digit(c)) return parse_number(true, n);
  return fail_invalid_type_ahead(expected);
}

bool JsonTextReader::read_i32(std::int32_t& out) {
  Number n;
  if (!read_integer_as(n, "i32")) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      // Unsigned values only need the upper bound checked.
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return fail_at_peek(invalid_value_text(Unexpected::of_unsigned(n.u), "i32"));
      out = static_cast<std::int32_t>(n.u);
      return true;
    case Number::Kind::Signed:
      // Signed values are always negative, so only the lower bound is checked; e.g. -2147483649
      // fails as an invalid value.
      if (n.i < std::numeric_limits<std::int32_t>::min())
        return fail_at_peek(invalid_value_text(Unexpected::of_signed(n.i), "i32"));
      out = static_cast<std::int32_t>(n.i);
      return true;
    case Number::Kind::Float:
      break;
  }
  // A fraction, an exponent or "-0" makes a Float, which is refused as the wrong type rather than
  // a bad value.
  return fail_at_peek(invalid_type_text(Unexpected::of_float(n.f), "i32"));
}

bool JsonTextReader::read_i64(std::int64_t& out) {
  Number n;
  if (!read_integer_as(n, "i64")) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail_at_peek(invalid_value_text(Unexpected::of_unsigned(n.u), "i64"));
      out = static_cast<std::int64_t>(n.u);
      return true;
    case Number::Kind::Signed:
      // Signed values come from a magnitude of at most 2^63, so they always fit.
      out = n.i;
      return true;
    case Number::Kind::Float:
      break;
  }
  return fail_at_peek(invalid_type_text(Unexpected::of_float(n.f), "i64"));
}

bool JsonTextReader::read_f64(double& out) {
  Number n;
  if (!read_integer_as(n, "f64")) return false;
  switch (n.kind) {
    // Every kind is accepted; integers above 2^53 may round when converted to double.
    case Number::Kind::Unsigned: out = static_cast<double>(n.u); break;
    case Number::Kind::Signed: out = static_cast<double>(n.i); break;
    case Number::Kind::Float: out = n.f; break;
  }
  return true;
}

int JsonTextReader::take_null() {
  // Returns 1 when a null was consumed, 0 when something else follows (only whitespace is eaten),
  // and -1 when the literal is broken.
  if (skip_ws() != 'n') return 0;
  eat();
  return parse_ident("ull") ? 1 : -1;
}

bool JsonTextReader::end() {
  // Only whitespace may follow the value.
  if (skip_ws() >= 0) return fail_at_peek(kTrailingCharacters);
  return true;
}

// ---- structure ----

bool JsonTextReader::enter() {
  // depth_ counts the nesting still allowed, and leave() undoes the decrement after the
  // container's items; reaching zero fails.
  if (--depth_ == 0) return fail_at_peek(kRecursionLimit);
  return true;
}

// Returns 1 with key filled, 0 at a '}' left for end_map to eat, and -1 on failure; first tells
// whether a comma must come before the next key.
int JsonTextReader::next_key(bool& first, std::string& key) {
  int c = skip_ws();
  // Checked before the comma, so '}' closes both an empty object and one after its last member.
  if (c == '}') return 0;
  if (c == ',' && !first) {
    eat();
    c = skip_ws();
  } else if (c >= 0) {
    // The comma operator drops the false from fail_at_peek and returns -1.
    if (!first) return fail_at_peek(kExpectedObjectCommaOrEnd), -1;
    first = false;
  } else {
    return fail_at_peek(kEofObject), -1;
  }
  if (c == '"') {
    eat();
    return parse_str(key) ? 1 : -1;
  }
  // A '}' right after a comma is a trailing comma.
  if (c == '}') return fail_at_peek(kTrailingComma), -1;
  if (c < 0) return fail_at_peek(kEofValue), -1;
  return fail_at_peek(kKeyMustBeString), -1;
}

bool JsonTextReader::colon() {
  const int c = skip_ws();
  if (c == ':') {
    eat();
    return true;
  }
  return fail_at_peek(c < 0 ? kEofObject : kExpectedColon);
}

// Same protocol as next_key for lists: 1 means an element follows, its first character still
// unread.
int JsonTextReader::next_element(bool& first) {
  int c = skip_ws();
  if (c == ']') return 0;
  if (c == ',' && !first) {
    eat();
    c = skip_ws();
  } else if (c >= 0) {
    if (!first) return fail_at_peek(kExpectedListCommaOrEnd), -1;
    first = false;
  } else {
    return fail_at_peek(kEofList), -1;
  }
  if (c == ']') return fail_at_peek(kTrailingComma), -1;
  if (c < 0) return fail_at_peek(kEofValue), -1;
  return 1;
}

bool JsonTextReader::end_seq() {
  const int c = skip_ws();
  if (c == ']') {
    eat();
    return true;
  }
  // A comma here means the list goes on, so it is reported as trailing characters unless a ']'
  // follows it.
  if (c == ',') {
    eat();
    return fail_at_peek(skip_ws() == ']' ? kTrailingComma : kTrailingCharacters);
  }
  return fail_at_peek(c < 0 ? kEofList : kTrailingCharacters);
}

bool JsonTextReader::end_map() {
  const int c = skip_ws();
  if (c == '}') {
    eat();
    return true;
  }
  // Any comma before the closing brace is reported as a trailing comma.
  if (c == ',') return fail_at_peek(kTrailingComma);
  return fail_at_peek(c < 0 ? kEofObject : kTrailingCharacters);
}

bool JsonTextReader::read_value(nlohmann::json& out) {
  const int c = skip_ws();
  if (c < 0) return fail_at_peek(kEofValue);
  switch (c) {
    case 'n':
      eat();
      out = nullptr;
      return parse_ident("ull");
    case 't':
      eat();
      out = true;
      return parse_ident("rue");
    case 'f':
      eat();
      out = false;
      return parse_ident("alse");
    case '"': {
      eat();
      std::string s;
      if (!parse_str(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      // Depth is checked before the bracket is eaten, so the failure points at the bracket.
      if (!enter()) return false;
      eat();
      out = nlohmann::json::array();
      bool first = true;
      for (;;) {
        const int r = next_element(first);
        if (r < 0) return false;
        if (r == 0) break;
        nlohmann::json element;
        if (!read_value(element)) return false;
        out.push_back(std::move(element));
      }
      // leave() comes before end_seq, which eats the ']' that next_element stopped on.
      leave();
      return end_seq();
    }
    case '{': {
      if (!enter()) return false;
      eat();
      out = nlohmann::json::object();
      bool first = true;
      std::string key;
      for (;;) {
        const int r = next_key(first, key);
        if (r < 0) return false;
        if (r == 0) break;
        if (!colon()) return false;
        nlohmann::json value;
        if (!read_value(value)) return false;
        out[key] = std::move(value);  // a repeated key keeps its last value
      }
      leave();
      return end_map();
    }
    default:
      break;
  }
  // Numbers keep their kind: unsigned, negative signed, or double.
  Number n;
  if (c == '-') {
    eat();
    if (!parse_number(false, n)) return false;
  } else if (is_digit(c)) {
    if (!parse_number(true, n)) return false;
  } else {
    return fail_at_peek(kExpectedValue);
  }
  switch (n.kind) {
    case Number::Kind::Unsigned: out = n.u; break;
    case Number::Kind::Signed: out = n.i; break;
    case Number::Kind::Float: out = n.f; break;
  }
  return true;
}

// Same grammar as parse_number without building a value; end of input here reports an invalid
// number rather than an end-of-input message.
bool JsonTextReader::skip_number() {
  const int c = next();
  if (c == '0') {
    if (is_digit(peek())) return fail_at_peek(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return fail_here(kInvalidNumber);
  }
  if (peek() == '.') {
    eat();
    if (!is_digit(peek())) return fail_at_peek(kInvalidNumber);
    while (is_digit(peek())) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    if (!is_digit(next())) return fail_here(kInvalidNumber);
    while (is_digit(peek())) eat();
  }
  return true;
}

bool JsonTextReader::ignore_str() {
  // Escapes are checked for form only: a lone surrogate passes here.
  for (;;) {
    while (i_ < s_.size()) {
      const auto b = static_cast<unsigned char>(s_[i_]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++i_;
    }
    if (i_ == s_.size()) return fail_here(kEofString);
    // The post-increment leaves the cursor past the quote or backslash.
    const auto b = static_cast<unsigned char>(s_[i_++]);
    if (b == '"') return true;
    if (b != '\\') return fail_here(kControlCharacter);
    const int e = next();
    if (e < 0) return fail_here(kEofString);
    if (e == 'u') {
      std::uint16_t ignored = 0;
      if (!decode_hex(ignored)) return false;
    } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) == std::string_view::npos) {
      return fail_here(kInvalidEscape);
    }
  }
}

// Skips one value without recursion: frames holds the opening brackets of outer containers, and
// enclosing the container whose next element is being read. E.g. for "[[1]]" the outer '[' is
// pushed when the inner one opens.
bool JsonTextReader::skip_value() {
  // Frames of the containers being skipped, innermost last.
  std::string frames;
  int enclosing = 0;
  for (;;) {
    const int c = skip_ws();
    if (c < 0) return fail_at_peek(kEofValue);
    // frame is set only when this value opened a container.
    int frame = 0;
    switch (c) {
      case 'n': eat(); if (!parse_ident("ull")) return false; break;
      case 't': eat(); if (!parse_ident("rue")) return false; break;
      case 'f': eat(); if (!parse_ident("alse")) return false; break;
      case '-': eat(); if (!skip_number()) return false; break;
      case '"':
        eat();
        if (!ignore_str()) return false;
        break;
      case '[':
      case '{':
        if (enclosing) frames.push_back(static_cast<char>(enclosing));
        enclosing = 0;
        eat();
        frame = c;
        break;
      default:
        if (!is_digit(c)) return fail_at_peek(kExpectedValue);
        if (!skip_number()) return false;
    }
    bool accept_comma;
    // A container just opened may close at once but may not take a comma.
    if (frame) {
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!frames.empty()) {
      frame = static_cast<unsigned char>(frames.back());
      frames.pop_back();
      accept_comma = true;
    } else {
      // A top-level scalar ends the skip.
      return true;
    }
    // Each closer pops one frame, so several containers can close in a row; a comma moves on to
    // the next element.
    for (;;) {
      const int p = skip_ws();
      if (p == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (p == ']' && frame == '[') || (p == '}' && frame == '{');
      if (!closes) {
        if (p < 0) return fail_at_peek(frame == '[' ? kEofList : kEofObject);
        if (accept_comma) return fail_at_peek(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
        // Neither comma nor closer right after an opener means a first element, so the loop exits
        // to read it.
        break;
      }
      eat();
      if (frames.empty()) return true;
      frame = static_cast<unsigned char>(frames.back());
      frames.pop_back();
      accept_comma = true;
    }
    // Inside an object the next element needs a key and a colon before its value.
    if (frame == '{') {
      const int k = skip_ws();
      if (k != '"') return fail_at_peek(k < 0 ? kEofObject : kKeyMustBeString);
      eat();
      if (!ignore_str() || !colon()) return false;
    }
    // The next pass reads that value with this container as its parent.
    enclosing = frame;
  }
}

}  // namespace tolva
