// A text of code page 437 as a script reads it, in one of two forms, each written a code at a time
// from a table of 256 entries:
// - inside a JSON string: the control codes below 32 as JSON escapes ("\n", "\u001b"), the
//   quotation mark and the backslash escaped, every other code as its glyph in UTF-8;
// - in a column of a line of text: the control codes in caret notation (7 as "^G", 0 as "^@"),
//   every other code as its glyph in UTF-8.
// Either way the text is valid UTF-8 that never ends its line, its column or its string.
//
// The texts are those of a record's fixed-width fields, each its codes before the first NUL. A list
// writes millions of them, most of them short printable ASCII, so the writers are templates on the
// field's width: the words of eight codes that a field takes are known when the list is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "model/code_words.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wide vectors (AVX2, with the bit operations of BMI1 and BMI2 that every processor with them
// has) are compiled by each routine's own attribute, for a processor that is found to have them
// when the program runs: the build assumes no more than SSE2.
#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_WIDE_VECTORS 1
#define VESK_WIDE_TARGET gnu::target("avx2,bmi,bmi2")
#include <immintrin.h>
#else
#define VESK_WIDE_VECTORS 0
#endif

namespace vesk {

// The bytes of one code's form and how many of them count (none for a NUL, which ends a text);
// eight bytes, so that one fixed copy writes any entry.
struct CodeForm {
    std::array<char, 7> bytes{};
    std::uint8_t length = 0;
};
static_assert(sizeof(CodeForm) == 8);
using FormTable = std::array<CodeForm, 256>;

extern const FormTable jsonForms;
extern const FormTable caretForms;

// The most bytes one code takes in either form ("\u001f"), and the room a text of `codes` needs
// behind `out`: each code is copied as a whole entry of the table, of which only its bytes count,
// and the codes that may be plain go over as whole words or vectors of sixteen.
inline constexpr std::size_t scriptBytesPerCode = 6;
inline constexpr std::size_t scriptTextRoom(std::size_t codes) {
    return codes * scriptBytesPerCode + 16;
}
static_assert(scriptTextRoom(1) >= sizeof(CodeForm) + 2);

namespace codeWords {

// The codes that the JSON form writes otherwise than as themselves, and the caret form's.
#if defined(__SSE2__)
using Vector = __m128i;
inline constexpr std::size_t vectorCodes = sizeof(Vector);

// Marks (every bit of) each code that is printable ASCII, NUL not. One added to each, as signed
// bytes, the printable codes are those from '!' to 127, and every other lies below: the codes
// from 127 on come out negative, those below the space at most ' '. (The plain codes are marked
// rather than the others, as SSE2 compares only one way round and the other would take one
// operation more a vector.)
inline Vector printable(Vector codes) {
    return _mm_cmpgt_epi8(_mm_add_epi8(codes, _mm_set1_epi8(1)), _mm_set1_epi8(' '));
}

inline Vector equalTo(Vector codes, char code) {
    return _mm_cmpeq_epi8(codes, _mm_set1_epi8(code));
}
#endif

struct JsonSpecial {
    static constexpr bool quoted = true;
    static Word marked(Word word) {
        return notPrintable(word) | equalTo(word, '"') | equalTo(word, '\\');
    }
#if defined(__SSE2__)
    static Vector plain(Vector codes) {
        return _mm_andnot_si128(_mm_or_si128(equalTo(codes, '"'), equalTo(codes, '\\')),
                                printable(codes));
    }
#endif
    static const FormTable& forms() {
        return jsonForms;
    }
};

struct CaretSpecial {
    static constexpr bool quoted = false;
    static Word marked(Word word) { return notPrintable(word); }
#if defined(__SSE2__)
    static Vector plain(Vector codes) {
        return printable(codes);
    }
#endif
    static const FormTable& forms() {
        return caretForms;
    }
};

// How many bytes the writer reads from a field of `width`: the whole words or the whole vectors
// of sixteen codes that cover it.
constexpr std::size_t fieldReach(std::size_t width) {
#if defined(__SSE2__)
    return (width + vectorCodes - 1) / vectorCodes * vectorCodes;
#else
    return (width + wordCodes - 1) / wordCodes * wordCodes;
#endif
}

inline char* writeForm(char* out, char code, const FormTable& forms) {
    const CodeForm& form = forms[static_cast<unsigned char>(code)];
    std::memcpy(out, &form, sizeof form);
    return out + form.length;
}

// From a code that is not plain on, one code at a time up to a NUL or the field's end: out of
// line, since few texts need it, so that the way of the others is small enough to be written in
// place.
char* writeEveryCode(char* out, const char* codes, std::size_t count, const FormTable& forms);

inline char* writeCodes(char* out, const char* codes, std::size_t count, const FormTable& forms) {
    if (count == 0 || codes[0] == '\0') return out;
    return writeEveryCode(out, codes, count, forms);
}

// Printable ASCII goes over a word at a time: the word is copied whole and only its plain codes
// count. The first code that is not plain is a NUL, the field's end, or goes one at a time with
// the rest of the field after it.
template <typename Special, std::size_t width>
char* writeFieldByWords(char* out, const char* field) {
    constexpr std::size_t words = (width + wordCodes - 1) / wordCodes;
    for (std::size_t word = 0; word < words; ++word) {
        const std::size_t at = word * wordCodes;
        Word codes = 0;
        std::memcpy(&codes, field + at, sizeof codes);
        std::memcpy(out, &codes, sizeof codes);
        const Word marked = Special::marked(codes) | marksFrom(width - at);
        if (marked == 0) {
            out += wordCodes;
            continue;
        }
        const std::size_t next = at + plainCodes(marked);
        out += next - at;
        return next < width ? writeCodes(out, field + next, width - next, Special::forms()) : out;
    }
    return out;
}

#if defined(__SSE2__)
// One bit a code of a field, for fields of up to 128 codes: set for the plain codes.
struct CodeBits {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

// Copies the sixteen codes at `at` and marks those that are plain in `plain`.
template <typename Special, std::size_t at>
void copyVector(char* out, const char* field, CodeBits& plain) {
    const Vector codes = _mm_loadu_si128(reinterpret_cast<const Vector*>(field + at));
    _mm_storeu_si128(reinterpret_cast<Vector*>(out + at), codes);
    const auto mask =
        static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(Special::plain(codes))));
    if constexpr (at < 64) {
        plain.low |= mask << at;
    } else {
        plain.high |= mask << (at - 64);
    }
}

// The codes that are not plain, as bits: those of the plain ones turned over.
template <typename Special, std::size_t... vector>
CodeBits copyVectors(char* out, const char* field, std::index_sequence<vector...>) {
    CodeBits plain;
    (copyVector<Special, vector * vectorCodes>(out, field, plain), ...);
    return CodeBits{~plain.low, ~plain.high};
}

// A longer field goes over whole, sixteen codes at a time, copied as it comes, with no branch on
// where its text ends: the mask of the codes that are not plain (a NUL among them) tells where
// the plain codes end. Most texts end there, at a NUL or the field's end; the others go on one
// code at a time from their first code that is not plain. (A word at a time, the loop's way out
// depends on each text's length and is mostly guessed wrong.)
template <typename Special, std::size_t width>
[[gnu::always_inline]] inline char* writeFieldByVectors(char* out, const char* field) {
    static_assert(width < 128);
    constexpr std::size_t vectors = (width + vectorCodes - 1) / vectorCodes;
    CodeBits marked = copyVectors<Special>(out, field, std::make_index_sequence<vectors>{});
    if constexpr (width < 64) {
        marked.low |= std::uint64_t{1} << width;
    } else {
        marked.high |= std::uint64_t{1} << (width - 64);
    }
    const std::size_t plain = marked.low != 0
                                  ? static_cast<std::size_t>(std::countr_zero(marked.low))
                                  : 64 + static_cast<std::size_t>(std::countr_zero(marked.high));
    return writeCodes(out + plain, field + plain, width - plain, Special::forms());
}

// Copies codes `first` to `last` of a field as they are, sixteen at a time, and returns how many
// of them come before the first that is not plain (a NUL is one), or `last - first`.
template <typename Special, std::size_t first, std::size_t last, std::size_t... vector>
[[gnu::always_inline]] inline std::size_t copyPlainRun(char* out, const char* field,
                                                       std::index_sequence<vector...>) {
    static_assert(last - first < 64);
    CodeBits plain;
    (copyVector<Special, vector * vectorCodes>(out + first, field + first, plain), ...);
    // As unsigned, the count needs no widening with its sign.
    return static_cast<unsigned>(std::countr_zero(~plain.low | std::uint64_t{1} << (last - first)));
}

template <typename Special, std::size_t first, std::size_t last>
[[gnu::always_inline]] inline std::size_t copyPlainRun(char* out, const char* field) {
    constexpr std::size_t vectors = (last - first + vectorCodes - 1) / vectorCodes;
    return copyPlainRun<Special, first, last>(out, field, std::make_index_sequence<vectors>{});
}

// The codes of a long field beyond the first run are read only where its text goes on.
inline constexpr std::size_t firstPlainRun = 2 * vectorCodes;

// The plain codes of a field's text copied as they are, for a line whose texts are mostly plain
// all through: returns the end of what it wrote and adds to `stop` the code where the plain
// codes stopped before the field's end, which is 0 only where that is the text's NUL. A line
// whose `stop` is not 0 holds a text that is not all plain and is written again code by code.
template <typename Special, std::size_t width>
[[gnu::always_inline]] inline char* writePlainField(char* out, const char* field,
                                                    std::uint64_t& stop) {
    static_assert(width > 1 && fieldReach(width) <= scriptTextRoom(width));
    std::size_t plain = 0;
    if constexpr (width > 3 * vectorCodes) {
        plain = copyPlainRun<Special, 0, firstPlainRun>(out, field);
        if (plain == firstPlainRun) {
            plain += copyPlainRun<Special, firstPlainRun, width>(out, field);
        }
    } else {
        plain = copyPlainRun<Special, 0, width>(out, field);
    }
    // The code after the field (inside the record) is read too when the text fills it, and then
    // counts for nothing: with no branch on whether it does, which for some fields is as often
    // one way as the other.
    stop |= static_cast<unsigned char>(field[plain]) & (0U - static_cast<unsigned>(plain < width));
    return out + plain;
}
#endif

// The most bytes the wide writer reads from a field of `width` (a build for other processors
// checks the same room, though it never reads so).
inline constexpr std::size_t wideVectorCodes = 32;
constexpr std::size_t wideFieldReach(std::size_t width) {
    return (width + wideVectorCodes - 1) / wideVectorCodes * wideVectorCodes;
}

#if VESK_WIDE_VECTORS
// The same thirty-two codes at a time (AVX2): a long text in half as many vectors. These routines
// are compiled for AVX2 by their attribute and are not written in place of their calls by
// themselves: only routines compiled for AVX2 too take them in (message_line.cpp's, flattened).
using WideVector = __m256i;
static_assert(sizeof(WideVector) == wideVectorCodes);

// Marks each code that is not plain: the inverse of `printable` and, in a JSON string, the
// quotation mark and the backslash.
template <typename Special>
[[VESK_WIDE_TARGET]] inline WideVector wideNotPlain(WideVector codes) {
    // The printable codes turned over (an exclusive or with every bit, which the compiler keeps
    // as one operation rather than a comparison the other way round, which it makes two).
    const WideVector printable =
        _mm256_cmpgt_epi8(_mm256_add_epi8(codes, _mm256_set1_epi8(1)), _mm256_set1_epi8(' '));
    const WideVector notPrintable = _mm256_xor_si256(printable, _mm256_set1_epi8(-1));
    if constexpr (Special::quoted) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(codes, _mm256_set1_epi8('"')),
                                               _mm256_cmpeq_epi8(codes, _mm256_set1_epi8('\\'))),
                               notPrintable);
    } else {
        return notPrintable;
    }
}

// One bit a code of up to sixty-four: the NULs and the codes that are not plain (NUL is one).
struct WideMarks {
    std::uint64_t nul = 0;
    std::uint64_t notPlain = 0;
};

// Copies the codes at `at` of a run of `count` and marks them in `marks`: thirty-two, or only the
// eight or sixteen that the run has left there. A load or store of thirty-two bytes crosses a
// cache line about every other time, at twice the cost, and a list's short fields (the calls of
// seven codes, the BID's thirteen) cross far less as a word or a half vector. A half vector is read
// into the low half of a wide one whose high half is NULs, past the run's end, where no mark
// counts.
template <typename Special, std::size_t at, std::size_t count>
[[VESK_WIDE_TARGET]] inline void copyWideVector(char* out, const char* field, WideMarks& marks) {
    static_assert(at < 64 && at < count);
    constexpr std::size_t left = count - at;
    WideVector codes;
    if constexpr (left <= 16) {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        codes = _mm256_zextsi128_si256(half);
        if constexpr (left <= 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), half);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), half);
        }
    } else {
        codes = _mm256_loadu_si256(reinterpret_cast<const WideVector*>(field + at));
        _mm256_storeu_si256(reinterpret_cast<WideVector*>(out + at), codes);
    }
    const auto nul = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(codes, _mm256_setzero_si256())));
    const auto notPlain =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(wideNotPlain<Special>(codes)));
    marks.nul |= std::uint64_t{nul} << at;
    marks.notPlain |= std::uint64_t{notPlain} << at;
}

// Copies codes `first` to `last` of a field as they are and returns how many come before a NUL
// (or `last - first`); adds to `stop` the codes that are not plain among those, which the text's
// plain form then does not write as they should be.
template <typename Special, std::size_t first, std::size_t last, std::size_t... vector>
[[VESK_WIDE_TARGET]] inline std::size_t copyWideRun(char* out, const char* field,
                                                    std::uint64_t& stop,
                                                    std::index_sequence<vector...>) {
    static_assert(last - first < 64);
    WideMarks marks;
    (copyWideVector<Special, vector * wideVectorCodes, last - first>(out + first, field + first,
                                                                     marks),
     ...);
    const auto codes = static_cast<std::uint64_t>(
        std::countr_zero(marks.nul | std::uint64_t{1} << (last - first)));
    stop |= _bzhi_u64(marks.notPlain, static_cast<unsigned>(codes));
    return codes;
}

template <typename Special, std::size_t first, std::size_t last>
[[VESK_WIDE_TARGET]] inline std::size_t copyWideRun(char* out, const char* field,
                                                    std::uint64_t& stop) {
    constexpr std::size_t vectors = (last - first + wideVectorCodes - 1) / wideVectorCodes;
    return copyWideRun<Special, first, last>(out, field, stop, std::make_index_sequence<vectors>{});
}

// writePlainField's wide twin, with `stop` made otherwise: the text's codes up to its NUL are
// copied, and any among them that is not plain is added to `stop`. A field of up to sixty-four
// codes goes whole; a longer one in a first vector and the rest only where its text goes on.
template <typename Special, std::size_t width>
[[VESK_WIDE_TARGET]] inline char* writeWidePlainField(char* out, const char* field,
                                                      std::uint64_t& stop) {
    static_assert(width > 1 && wideFieldReach(width) <= scriptTextRoom(width));
    std::size_t codes = 0;
    if constexpr (width > 2 * wideVectorCodes) {
        codes = copyWideRun<Special, 0, wideVectorCodes>(out, field, stop);
        if (codes == wideVectorCodes) {
            codes += copyWideRun<Special, wideVectorCodes, width>(out, field, stop);
        }
    } else {
        codes = copyWideRun<Special, 0, width>(out, field, stop);
    }
    return out + codes;
}
#endif

// Sixteen codes at a time where the processor has them, else a word at a time.
template <typename Special, std::size_t width>
char* writeField(char* out, const char* field) {
    static_assert(fieldReach(width) <= scriptTextRoom(width));
    // One code is its entry of the table, which is empty for a NUL.
    if constexpr (width == 1) return writeForm(out, field[0], Special::forms());
#if defined(__SSE2__)
    return writeFieldByVectors<Special, width>(out, field);
#else
    return writeFieldByWords<Special, width>(out, field);
#endif
}

}  // namespace codeWords

// Each writes the form of the text of the field of `width` codes at `field`, and returns the end
// of what it wrote. The field is read a word or sixteen codes at a time: the `fieldReach(width)`
// bytes from `field` on must be readable (inside a record they are: message_line.cpp checks it),
// and the room behind `out` is `scriptTextRoom(width)`, at least as much.
template <std::size_t width>
char* writeJsonField(char* out, const char* field) {
    return codeWords::writeField<codeWords::JsonSpecial, width>(out, field);
}
template <std::size_t width>
char* writeCaretField(char* out, const char* field) {
    return codeWords::writeField<codeWords::CaretSpecial, width>(out, field);
}

#if defined(__SSE2__)
// The same for a text that is plain up to its NUL or its end, as most are: `stop` is as
// codeWords::writePlainField leaves it, and what is written is the field's form only while it
// stays 0.
inline constexpr bool plainFieldWriters = true;
template <std::size_t width>
[[gnu::always_inline]] inline char* writePlainJsonField(char* out, const char* field,
                                                        std::uint64_t& stop) {
    return codeWords::writePlainField<codeWords::JsonSpecial, width>(out, field, stop);
}
template <std::size_t width>
[[gnu::always_inline]] inline char* writePlainCaretField(char* out, const char* field,
                                                         std::uint64_t& stop) {
    return codeWords::writePlainField<codeWords::CaretSpecial, width>(out, field, stop);
}
#else
inline constexpr bool plainFieldWriters = false;
#endif

#if VESK_WIDE_VECTORS
inline constexpr bool wideFieldWriters = true;
template <std::size_t width>
[[VESK_WIDE_TARGET]] inline char* writeWidePlainJsonField(char* out, const char* field,
                                                          std::uint64_t& stop) {
    return codeWords::writeWidePlainField<codeWords::JsonSpecial, width>(out, field, stop);
}
template <std::size_t width>
[[VESK_WIDE_TARGET]] inline char* writeWidePlainCaretField(char* out, const char* field,
                                                           std::uint64_t& stop) {
    return codeWords::writeWidePlainField<codeWords::CaretSpecial, width>(out, field, stop);
}
#else
inline constexpr bool wideFieldWriters = false;
#endif

}  // namespace vesk
