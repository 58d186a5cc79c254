/*
 * Computes by laying temporary MPFR headers over the inline limbs of the operands and of a new
 * result. MPFR writes the significand straight into the result's limb but leaves kind, sign and
 * exponent in the header, so a result is complete only after MpfrView::Store has copied them back.
 * The headers borrow the limbs and own nothing, so a number must outlive its view. Negation,
 * FromParts and Parts work on the fields directly.
 */
#include "support/mpfr_extended.h"

#include "base/error.h"

#include <mpfr.h>

#include <stdexcept>
#include <string>

namespace velmora {

static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t) && GMP_NUMB_BITS == 64,
              "one 64-bit limb holds the whole significand");
static_assert(MPFR_ZERO_KIND == 2, "a default MpfrExtended is positive zero");

namespace {
// As wide as the limb, so no padding bits lie below the significand and Parts can hand out limb_
// as an integer.
constexpr mpfr_prec_t kPrecision = 64;
}  // namespace

// An mpfr_t that reads or writes an MpfrExtended in place, through MPFR's
// interface for numbers kept in storage of the caller's.
struct MpfrView {
  mpfr_t x;
  // For reading: the operand's storage, which MPFR does not write.
  explicit MpfrView(const MpfrExtended& e) {
    mpfr_custom_init_set(x, e.kind_, e.exponent_, kPrecision, const_cast<std::uint64_t*>(&e.limb_));
  }
  // For writing into `e`; Store() then takes over what MPFR left.
  explicit MpfrView(MpfrExtended& e, int) {
    // Positive zero only makes the header valid until an operation sets it.
    mpfr_custom_init_set(x, MPFR_ZERO_KIND, 0, kPrecision, &e.limb_);
  }
  static void Store(const mpfr_t x, MpfrExtended& e) {
    e.kind_ = static_cast<int>(mpfr_custom_get_kind(x));
    // The exponent has a meaning only for a regular number; zero, infinity and NaN get a fixed
    // exponent and limb instead of leftovers.
    e.exponent_ = mpfr_regular_p(x) ? mpfr_custom_get_exp(x) : 0;
    if (!mpfr_regular_p(x)) e.limb_ = 0;
  }
};

namespace {

template <typename Op>
MpfrExtended Apply(Op op) {
  MpfrExtended r;
  MpfrView out(r, 0);
  // The result goes to r's own limb, so the operands stay intact even when both are one object.
  op(out.x);
  MpfrView::Store(out.x, r);
  return r;
}

}  // namespace

MpfrExtended::MpfrExtended(int v) {
  MpfrView out(*this, 0);
  mpfr_set_si(out.x, v, MPFR_RNDN);  // 31 bits and a sign fit 64
  MpfrView::Store(out.x, *this);
}

MpfrExtended MpfrExtended::FromParts(const ExtendedParts& p) {
  MpfrExtended e;
  if (p.significand == 0) {
    e.kind_ = p.negative ? -MPFR_ZERO_KIND : MPFR_ZERO_KIND;
    return e;
  }
  // MPFR takes the top bit of a regular number as set and does not normalise a limb handed to it.
  if ((p.significand >> 63) == 0) {
    throw Error<std::invalid_argument>(ErrorKind::kExtendedParts,
                                       "extended parts: the significand's top bit is clear");
  }
  e.limb_ = p.significand;
  // One is 2^63 * 2^-63 in parts; with the limb read as 1/2, its exponent becomes -63 + 64 = 1.
  e.exponent_ = static_cast<std::int64_t>(p.exponent) + 64;  // MPFR's significand is a fraction
  e.kind_ = p.negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND;
  return e;
}

// Zeros, infinities and NaN all give significand 0; the sign is kept except for NaN, whose kind is
// 0.
ExtendedParts MpfrExtended::Parts() const {
  const bool negative = kind_ < 0;
  if (kind_ == MPFR_REGULAR_KIND || kind_ == -MPFR_REGULAR_KIND) {
    return {negative, limb_, static_cast<int>(exponent_ - 64)};
  }
  return {negative, 0, 0};
}

MpfrExtended::operator long double() const {
  const MpfrView v(*this);
  return mpfr_get_ld(v.x, MPFR_RNDN);
}

MpfrExtended::operator double() const {
  const MpfrView v(*this);
  return mpfr_get_d(v.x, MPFR_RNDN);
}

MpfrExtended operator+(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return Apply([&](mpfr_ptr r) { mpfr_add(r, x.x, y.x, MPFR_RNDN); });
}

MpfrExtended operator-(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return Apply([&](mpfr_ptr r) { mpfr_sub(r, x.x, y.x, MPFR_RNDN); });
}

MpfrExtended operator*(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return Apply([&](mpfr_ptr r) { mpfr_mul(r, x.x, y.x, MPFR_RNDN); });
}

MpfrExtended operator/(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return Apply([&](mpfr_ptr r) { mpfr_div(r, x.x, y.x, MPFR_RNDN); });
}

MpfrExtended operator-(const MpfrExtended& a) {
  MpfrExtended r = a;
  r.kind_ = -r.kind_;  // MPFR_NAN_KIND is 0 and stays so
  return r;
}

// A NaN equals nothing, itself included, and the two zeros are equal.
bool operator==(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return mpfr_equal_p(x.x, y.x) != 0;
}

bool operator<(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return mpfr_less_p(x.x, y.x) != 0;
}

bool operator<=(const MpfrExtended& a, const MpfrExtended& b) {
  const MpfrView x(a), y(b);
  return mpfr_lessequal_p(x.x, y.x) != 0;
}

// A negative number other than zero gives NaN.
MpfrExtended Sqrt(const MpfrExtended& a) {
  const MpfrView x(a);
  return Apply([&](mpfr_ptr r) { mpfr_sqrt(r, x.x, MPFR_RNDN); });
}

MpfrExtended Sin(const MpfrExtended& a) {
  const MpfrView x(a);
  return Apply([&](mpfr_ptr r) { mpfr_sin(r, x.x, MPFR_RNDN); });
}

MpfrExtended Cos(const MpfrExtended& a) {
  const MpfrView x(a);
  return Apply([&](mpfr_ptr r) { mpfr_cos(r, x.x, MPFR_RNDN); });
}

// The upper bound itself is refused, since 2147483647.5 would go to the even 2147483648, one past
// the largest int.
int Round(const MpfrExtended& a) {
  const MpfrView x(a);
  // Also false for a NaN. The bounds are the halves beyond which the nearest
  // integer leaves the 32-bit range (-2^31 - 0.5 still rounds to even -2^31).
  if (!(mpfr_cmp_d(x.x, -2147483648.5) >= 0 && mpfr_cmp_d(x.x, 2147483647.5) < 0)) {
    if (!mpfr_number_p(x.x)) {
      throw Error<std::range_error>(ErrorKind::kRoundRange, "Round: the value is not a finite number");
    }
    throw Error<std::range_error>(ErrorKind::kRoundRange,
                                  "Round: " + std::to_string(mpfr_get_d(x.x, MPFR_RNDN)) +
                                      " does not fit a 32-bit integer");
  }
  // 2.5 gives 2 and 3.5 gives 4; after the range test the cast loses nothing.
  return static_cast<int>(mpfr_get_si(x.x, MPFR_RNDN));  // ties to even
}

}  // namespace velmora
