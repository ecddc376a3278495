// Number lists in COLLADA text: whitespace-separated decimal numbers, read
// with the engine's fast float parser.  Conversions to integers saturate, so
// no document value can overflow a conversion.
#ifndef QD2_COLLADA_COLLADATEXT_H
#define QD2_COLLADA_COLLADATEXT_H

#include <cstring>
#include <string>

#include <irrlicht.h>

// The reader stands on the start of element `name`, or on its end.
inline bool ColladaIsElement(irr::io::IXMLReaderUTF8* r, const char* name) {
	return r->getNodeType() == irr::io::EXN_ELEMENT && !strcmp(r->getNodeName(), name);
}
inline bool ColladaIsEnd(irr::io::IXMLReaderUTF8* r, const char* name) {
	return r->getNodeType() == irr::io::EXN_ELEMENT_END && !strcmp(r->getNodeName(), name);
}

// Calls fn(f32) for each number of `text` in order, at most `limit` times;
// returns the count read.
template <class Fn>
irr::u32 ColladaForEachNumber(const char* text, irr::u32 limit, Fn fn);

// Calls fn(s32) for each whole number of `text` in order (decimal digits
// with an optional sign; a word without digits counts as 0, values beyond the
// s32 range saturate); returns the count read.
template <class Fn>
irr::u32 ColladaForEachInt(const char* text, Fn fn);

// Pixels of an embedded image: pixel i is the hexadecimal number that
// starts at character 4 i of `text` (as "%x" reads it); pixels starting past
// the end are 0.
void ColladaHexPixels(const char* text, irr::u32 length, irr::u32 count, irr::u32* out);

// A reference to an element of the document ("#id") as the id it names;
// other text as it is, null as "".
irr::core::stringc ColladaWithoutHash(const char* text);

// `text` without " \t\n\r" at both ends.
irr::core::stringc ColladaTrim(const char* text);

// x converted to an integer: truncated, NaN gives 0, out-of-range values
// saturate.
irr::s64 ColladaToInt(double x);

// floor(x + 0.5) as an integer, saturating like ColladaToInt.
irr::s64 ColladaRound(double x);

template <class Fn>
irr::u32 ColladaForEachNumber(const char* text, irr::u32 limit, Fn fn) {
	irr::u32 count = 0;
	if (!text) return 0;
	const char* p = text;
	while (*p && count < limit) {
		while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
		if (!*p) break;
		irr::f32 value;
		p = irr::core::fast_atof_move(p, value);
		// The rest of a word that is no number goes with it.
		while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
		fn(value);
		++count;
	}
	return count;
}

template <class Fn>
irr::u32 ColladaForEachInt(const char* text, Fn fn) {
	irr::u32 count = 0;
	if (!text) return 0;
	const char* p = text;
	for (;;) {
		while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
		if (!*p) break;
		const char* end = p;
		const irr::s32 v = irr::core::strtol10(p, &end);
		while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
		p = end;
		fn(v);
		++count;
	}
	return count;
}

#endif
