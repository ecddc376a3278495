#include "qd2/collada/ColladaText.h"

#include <cmath>

irr::core::stringc ColladaTrim(const char* text) {
	if (!text) return irr::core::stringc();
	const char* b = text;
	while (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r') ++b;
	const char* e = b + std::char_traits<char>::length(b);
	while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) --e;
	return irr::core::stringc(b, (irr::u32)(e - b));
}

irr::s64 ColladaToInt(double x) {
	if (std::isnan(x)) return 0;
	if (x >= 9.2e18) return (irr::s64)9200000000000000000LL;
	if (x <= -9.2e18) return -(irr::s64)9200000000000000000LL;
	return (irr::s64)x;
}

irr::s64 ColladaRound(double x) {
	return ColladaToInt(std::floor(x + 0.5));
}
