#pragma once

#include "core/JSONValue.h"

#include <optional>
#include <string_view>

// The two readers behind JSONValue::decode, apart so they can be compared.
namespace JSONDecoding {

// The fast reader; none when it refuses the text (the careful reader then decides). Replies
// of `onePassBytes` or more are read by `decodeInOnePass`, the rest by `decodeIndexed`.
std::optional<JSONValue> decodeFast(const QByteArray &json);
inline constexpr qsizetype onePassBytes = 4 << 20;

// simdjson: an index of the text, then a tape of its values, then the values from the tape.
std::optional<JSONValue> decodeIndexed(const QByteArray &json);

// Reads the text straight into values, holding only the input and the values while it reads
// (simdjson's index and tape come to several times a large reply beside the values).
std::optional<JSONValue> decodeInOnePass(const QByteArray &json);

// The careful reader: exact error messages with offsets, integers beyond 64 bits, lone
// surrogate escapes. It reads a number too small for a double as the fast readers do (its
// digits, over a zero of its sign), so a text decodes alike whichever reader takes it.
JSONValue decodeCareful(const QByteArray &json);

// The value of a JSON number written as `text`, which reads as `value`: `value` itself when
// its own text gives the same number back, else the number with its digits as written. A
// number too small for a double (read as a zero of its sign) keeps its digits too.
JSONValue number(std::string_view text, double value);

// The first byte at or after `p` that is not JSON's white space.
inline const char *skipSpace(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

// Whether every byte of `text` is ASCII (a key or text that needs no decoding).
bool isAscii(std::string_view text);

// UTF-16 from UTF-8 a reader has already checked. Unlike QString::fromUtf8 it keeps a
// leading byte order mark: inside a JSON string that is text like any other.
QString fromCheckedUtf8(const char *data, qsizetype size);

} // namespace JSONDecoding

// For the readers: values built from members they have already put in order.
struct JSONDecodingAccess {
    static JSONValue writtenNumber(double value, QByteArray &&written)
    {
        return JSONValue(value, std::move(written));
    }
    // The members at the positions of `order`, which names them in key order with no key
    // twice, every key in NFC, taken over as bytes: afterwards none of `members` is alive.
    static JSONValue objectRelocatedInKeyOrder(std::span<JSONMember> members,
                                               const std::vector<qsizetype> &order)
    {
        return JSONValue(JSONObject::relocatedInKeyOrder(members, order),
                         JSONValue::NormalizedKeys{});
    }
    // `members` in the order they were written, every key in NFC; of a repeated key the last
    // written stays.
    static JSONValue objectOfMembers(QList<JSONMember> &&members)
    {
        return JSONValue(JSONObject::fromMembers(std::move(members)), JSONValue::NormalizedKeys{});
    }
};
