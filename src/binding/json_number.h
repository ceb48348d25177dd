// DecimalToDouble: the double nearest to a decimal number of up to nineteen significant digits,
// without a text to parse. The JSON reader has the digits in hand once it has scanned a number;
// this turns them into the double that strtod would give, for nearly every number, and says when
// it cannot be sure, so that the caller asks std::from_chars instead.
#ifndef ZEK_BINDING_JSON_NUMBER_H_
#define ZEK_BINDING_JSON_NUMBER_H_

#include <cstdint>

namespace Varn {

// The double nearest to `digits` x 10^`exponent` (ties to even), negated when `negative`: true
// with it in `value`, or false, `value` untouched, when the number is not decided here: a
// subnormal or infinite result, an exponent outside the table, or one of the rare products too
// close to a halfway point to round from 128 bits. `digits` must be the number's significant
// digits exactly (at most nineteen, so any value below 10^19).
[[nodiscard]] bool DecimalToDouble(uint64_t digits, int64_t exponent, bool negative, double& value);

}  // namespace Varn

#endif  // ZEK_BINDING_JSON_NUMBER_H_
