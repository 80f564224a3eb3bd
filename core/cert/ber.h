#pragma once
// A reader of ASN.1 elements in BER (and so DER): definite lengths in short or
// long form, indefinite lengths on constructed elements, constructed strings,
// object identifiers, unsigned integers up to 64 bits. Every length is checked
// against the data, nothing is read past it, and no element inside more than
// kMaxBerDepth enclosing elements is read (recursion is bounded by that limit).
#include <cassert>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cert/secure_bytes.h"

namespace tolva {

inline constexpr int kMaxBerDepth = 100;

// Why a reading failed. The kinds serve diagnosis; callers do not tell them apart.
struct Asn1Error {
  enum class Kind {
    Truncated,       // the data ends inside an element, or a required element is missing
    TrailingData,    // something is left after a complete structure
    NumberTooLarge,  // an INTEGER is negative or does not fit its target
    TooDeep,         // an element lies inside more than kMaxBerDepth enclosing elements
    Malformed,       // any other violation
  };
  Kind kind = Kind::Malformed;
  bool operator==(const Asn1Error&) const = default;
  std::string_view name() const;
};

// A value or an Asn1Error; works with TOLVA_TRY.
template <class T>
class [[nodiscard]] Asn1Result {
 public:
  Asn1Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Asn1Result(Asn1Error e) : v_(std::in_place_index<1>, e) {}           // NOLINT
  Asn1Result(Asn1Error::Kind k) : v_(std::in_place_index<1>, Asn1Error{k}) {}  // NOLINT
  bool ok() const noexcept { return v_.index() == 0; }
  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  Asn1Error error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, Asn1Error> v_;
};

template <>
class [[nodiscard]] Asn1Result<void> {
 public:
  Asn1Result() = default;
  Asn1Result(Asn1Error e) : e_(e) {}                       // NOLINT
  Asn1Result(Asn1Error::Kind k) : e_(Asn1Error{k}) {}      // NOLINT
  bool ok() const noexcept { return !e_.has_value(); }
  void value() const {}
  Asn1Error error() const { assert(!ok()); return *e_; }

 private:
  std::optional<Asn1Error> e_;
};

enum class TagClass : std::uint8_t { Universal = 0, Application = 1, Context = 2, Private = 3 };

namespace asn1_tag {
inline constexpr std::uint32_t kBoolean = 1, kInteger = 2, kBitString = 3, kOctetString = 4, kNull = 5, kOid = 6,
                               kUtf8String = 12, kSequence = 16, kSet = 17, kPrintableString = 19,
                               kTeletexString = 20, kIa5String = 22, kUtcTime = 23, kGeneralizedTime = 24,
                               kBmpString = 30;
}

using Oid = std::vector<std::uint64_t>;

struct BerElement {
  TagClass cls = TagClass::Universal;
  bool constructed = false;
  std::uint32_t tag = 0;
  bool indefinite = false;
  bool minimal_length = true;  // definite length written in the fewest octets
  ByteView whole;              // identifier, length, contents and end-of-contents octets
  ByteView content;            // the contents octets alone
  int depth = 0;               // enclosing elements within this reading

  bool is(TagClass c, std::uint32_t t) const { return cls == c && tag == t; }
  bool is_universal(std::uint32_t t) const { return is(TagClass::Universal, t); }
  std::size_t header_size() const { return whole.size() - content.size() - (indefinite ? 2 : 0); }
};

// Reads the element at the start of `data`, lying inside `depth` enclosing elements.
Asn1Result<BerElement> ber_read_element(ByteView data, int depth);
// Reads `data` as exactly one element at the top of a reading.
Asn1Result<BerElement> ber_read_single(ByteView data);

// Walks the elements inside a constructed element.
class BerChildren {
 public:
  BerChildren() = default;
  explicit BerChildren(const BerElement& parent) : rest_(parent.content), depth_(parent.depth + 1) {}
  bool at_end() const { return rest_.empty(); }
  // The next element; Truncated when none is left.
  Asn1Result<BerElement> next();
  // The next element without taking it; nullopt when none is left.
  Asn1Result<std::optional<BerElement>> peek() const;
  // TrailingData when an element is left.
  Asn1Result<void> finish() const;

 private:
  ByteView rest_;
  int depth_ = 0;
};

// Typed readings. A wrong tag or form is Malformed.
Asn1Result<BerChildren> ber_sequence(const BerElement& e);
Asn1Result<BerChildren> ber_set(const BerElement& e);
// The one element inside an EXPLICIT context tag, which must be constructed.
Asn1Result<BerElement> ber_explicit(const BerElement& e, std::uint32_t context_tag);
Asn1Result<Oid> ber_oid(const BerElement& e);
// A non-negative INTEGER not above `max`.
Asn1Result<std::uint64_t> ber_uint(const BerElement& e, std::uint64_t max = UINT64_MAX);
Asn1Result<void> ber_null(const BerElement& e);
// The octets of a string of any tag, primitive or constructed (segments joined).
Asn1Result<SecureBytes> ber_string_octets(const BerElement& e);
// An OCTET STRING's octets.
Asn1Result<SecureBytes> ber_octet_string(const BerElement& e);

// True when `data` is exactly one element in DER form throughout: definite
// lengths in the fewest octets, primitive strings, constructed contents used
// up. Primitive contents are not looked into.
bool der_shaped(ByteView data);

}  // namespace tolva
