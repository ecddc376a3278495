/*
 * Cleans up document strings, converts doubles to integers and reads the pixels of embedded
 * images. ColladaRound goes through ColladaToInt and shares its limits; ColladaHexPixels calls
 * ReadHex once per pixel.
 */
#include "qd2/collada/ColladaText.h"

#include <cmath>
#include <cctype>

irr::core::stringc ColladaWithoutHash(const char* text) {
	if (!text) return irr::core::stringc();
	return irr::core::stringc(text[0] == '#' ? text + 1 : text);
}

irr::core::stringc ColladaTrim(const char* text) {
	if (!text) return irr::core::stringc();
	const char* b = text;
	while (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r') ++b;
	const char* e = b + std::char_traits<char>::length(b);
	while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) --e;
	return irr::core::stringc(b, (irr::u32)(e - b));
}

irr::s64 ColladaToInt(double x) {
	// NaN fails both comparisons below and would reach the cast, whose result is then undefined.
	if (std::isnan(x)) return 0;
	// 9.2e18 lies just under the s64 maximum of about 9.223e18, so the cast stays in range.
	if (x >= 9.2e18) return (irr::s64)9200000000000000000LL;
	if (x <= -9.2e18) return -(irr::s64)9200000000000000000LL;
	return (irr::s64)x;
}

irr::s64 ColladaRound(double x) {
	// Halves go upwards: 2.5 gives 3 and -2.5 gives -2.
	return ColladaToInt(std::floor(x + 0.5));
}

namespace {

// One "%x" conversion: optional white space, sign and "0x", then hexadecimal
// digits; a run beyond 64 bits saturates, and the result keeps its low 32
// bits.  0 when no digit follows.
irr::u32 ReadHex(const char* p) {
	while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
	bool negative = false;
	if (*p == '+' || *p == '-') negative = *p++ == '-';
	if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) p += 2;
	irr::u64 value = 0;
	bool saturated = false;
	for (; isxdigit((unsigned char)*p); ++p) {
		const int d = *p <= '9' ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10);
		// Tested before the shift: a value above 2^60 - 1 would lose its top digit.
		if (value > (~(irr::u64)0 >> 4)) saturated = true;
		value = (value << 4) | (irr::u64)d;
	}
	if (saturated) value = ~(irr::u64)0;
	if (negative) value = (irr::u64)0 - value;
	return (irr::u32)value;
}

}  // namespace

void ColladaHexPixels(const char* text, irr::u32 length, irr::u32 count, irr::u32* out) {
	// A number may run past its four characters: "00FF00AA" gives 0x00FF00AA, then 0xAA. The
	// 64-bit product keeps 4 i from wrapping.
	for (irr::u32 i = 0; i < count; ++i) out[i] = (irr::u64)i * 4 < length ? ReadHex(text + (size_t)i * 4) : 0;
}
